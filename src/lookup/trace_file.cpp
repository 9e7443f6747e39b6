#include "lookup/trace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <vector>

#include "platform/codepage.h"

namespace ardelink::detail {
namespace {

constexpr std::string_view kTraceName = "WhoisTrace.txt";

// One lock for every trace file of the process: lines of lookups on several
// threads never interleave, and a lookup that creates the file anew never
// cuts another's line in half.
std::mutex& TraceLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::string TraceFolder() {
  std::vector<char> buffer(PATH_MAX + 1);
  // Bounded: a longer path than any PATH_MAX doubling is taken as unreadable.
  for (int tries = 0; tries < 8; ++tries) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) break;
    buffer.resize(buffer.size() * 2);
  }
  return "/";
}

std::string TracePath(std::string_view folder) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(kTraceName);
  return path;
}

TraceFile::~TraceFile() { Close(); }

void TraceFile::Open(const std::string& path, bool append) {
  Close();
  // Every write goes to the end of the file, so two lookups that share it
  // each add whole lines even when one of them created it anew.
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (append ? 0 : O_TRUNC);
  std::lock_guard<std::mutex> hold(TraceLock());
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  fd_ = fd;
}

void TraceFile::WriteLine(TextView line) {
  if (fd_ < 0) return;
  std::string bytes = EncodeCp932(line);
  bytes.append("\r\n");
  std::lock_guard<std::mutex> hold(TraceLock());
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd_, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // disk full or gone: the lookup goes on
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

void TraceFile::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace ardelink::detail
