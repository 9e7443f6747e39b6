#include "serve_launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/visible_text.h"

namespace ardelink::tool::serve {
namespace {

// The server could not be started.
constexpr int kExitNoServer = 71;

constexpr char kServeProgram[] = "ardelink-serve";

// The folder of the running executable, from /proc (argv[0] may be a bare
// name found through PATH, or a link).
std::string OwnFolder() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

int ExecServe(int argc, char** argv) {
  const std::string program = OwnFolder() + "/" + kServeProgram;
  std::vector<char*> arguments{const_cast<char*>(kServeProgram)};
  for (int i = 2; i < argc; ++i) arguments.push_back(argv[i]);
  arguments.push_back(nullptr);
  std::fflush(nullptr);
  ::execv(program.c_str(), arguments.data());
  const int error = errno;
  std::fprintf(stderr, "ardelink: cannot run %s: %s\n", Visible(program).c_str(),
               std::strerror(error));
  return kExitNoServer;
}

}  // namespace ardelink::tool::serve
