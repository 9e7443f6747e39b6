#include "serve_launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/program_folder.h"
#include "host/visible_text.h"

namespace ardelink::tool::serve {
namespace {

// The server could not be started.
constexpr int kExitNoServer = 71;

constexpr char kServeProgram[] = "ardelink-serve";

}  // namespace

int ExecServe(int argc, char** argv) {
  const std::string program = host::ProgramFolder() + "/" + kServeProgram;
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
