#include "lookup/trace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "lookup/trace_lines.h"
#include "platform/codepage.h"

namespace ardelink::detail {
namespace {

constexpr std::string_view kTraceName = "WhoisTrace.txt";

// One lock for every trace file of the process: lines of lookups on several
// threads never interleave, and a lookup that empties the file never cuts
// another's line in half.
std::mutex& TraceLock() {
  static std::mutex lock;
  return lock;
}

std::string OpenProblem(const std::string& path, int error) {
  switch (error) {
    case ELOOP: return path + ": a symbolic link";
    case ENXIO: return path + ": not a regular file";  // a FIFO without a reader
    default: return path + ": " + std::strerror(error);
  }
}

}  // namespace

std::string RefusedFile(const struct stat& status, uid_t user) {
  if (status.st_uid != user) return "belongs to another user";
  if (status.st_nlink > 1) return "has more than one name (a hard link)";
  return std::string();
}

std::string RefusedFile(const struct stat& status) { return RefusedFile(status, ::geteuid()); }

// What the lookups of the process that have one file open know of it,
// under TraceLock(): its size and whether the bound has been met.
struct SharedTraceFile {
  std::size_t size = 0;
  bool limit_line_written = false;
};

namespace {

using FileKey = std::pair<dev_t, ino_t>;

// The files open in the process, so that lookups sharing one count each
// other's lines against its bound. Under TraceLock().
std::map<FileKey, std::weak_ptr<SharedTraceFile>>& OpenFiles() {
  static std::map<FileKey, std::weak_ptr<SharedTraceFile>> files;
  return files;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;  // disk full or gone: the lookup goes on
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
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

TextView TraceLimitLine() {
  return u"************************** Trace Size Limit: the lines after this one were left out";
}

TraceFile::TraceFile() = default;

TraceFile::~TraceFile() { Close(); }

void TraceFile::Open(const std::string& path, bool append, std::size_t size_limit) {
  Close();
  error_.clear();
  // Every write goes to the end of the file, so two lookups that share it
  // each add whole lines even when one of them emptied it. Nothing is
  // emptied before the descriptor is known to be a regular file.
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  const std::lock_guard<std::mutex> hold(TraceLock());
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error_ = OpenProblem(path, errno);
    return;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    error_ = path + ": not a regular file";
    return;
  }
  // In a folder others can write, a file of theirs or a second name of
  // another file would have this run write (as root, perhaps) where they
  // chose.
  const std::string refused = RefusedFile(status);
  if (!refused.empty()) {
    ::close(fd);
    error_ = path + ": " + refused;
    return;
  }
  if (!append && ::ftruncate(fd, 0) != 0) {
    error_ = OpenProblem(path, errno);
    ::close(fd);
    return;
  }
  auto& files = OpenFiles();
  const FileKey key{status.st_dev, status.st_ino};
  std::shared_ptr<SharedTraceFile> shared = files[key].lock();
  if (!shared) {
    shared = std::make_shared<SharedTraceFile>();
    files[key] = shared;
  }
  // Every write of the process happens under the lock, so the size seen
  // now holds them all; another process's lines count from the next open.
  shared->size = append ? static_cast<std::size_t>(status.st_size) : 0;
  if (!append) shared->limit_line_written = false;
  size_limit_ = size_limit;
  path_ = path;
  fd_ = fd;
  shared_ = std::move(shared);
}

void TraceFile::WriteLine(TextView line) {
  if (fd_ < 0) return;
  std::string bytes = EncodeCp932(VisibleTraceText(line));
  bytes.append("\r\n");
  const std::lock_guard<std::mutex> hold(TraceLock());
  SharedTraceFile& file = *shared_;
  // Room for the limit line stays free until it is written.
  const std::size_t limit_line = TraceLimitLine().size() + 2;
  if (!file.limit_line_written && file.size + bytes.size() + limit_line <= size_limit_) {
    if (WriteAll(fd_, bytes)) {
      file.size += bytes.size();
    } else {
      WriteFailed(errno);
    }
    return;
  }
  if (file.limit_line_written) return;
  file.limit_line_written = true;
  if (file.size + limit_line > size_limit_) return;
  std::string limit_bytes = EncodeCp932(TraceLimitLine());
  limit_bytes.append("\r\n");
  if (WriteAll(fd_, limit_bytes)) {
    file.size += limit_bytes.size();
  } else {
    WriteFailed(errno);
  }
}

void TraceFile::WriteFailed(int error) {
  // The first failure says why; the lookup goes on without its lines.
  if (error_.empty()) error_ = OpenProblem(path_, error == 0 ? EIO : error);
}

void TraceFile::Close() {
  if (fd_ < 0) return;
  const std::lock_guard<std::mutex> hold(TraceLock());
  ::close(fd_);
  fd_ = -1;
  if (shared_.use_count() == 1) {
    // The last of the process to have it open: forget it.
    auto& files = OpenFiles();
    for (auto it = files.begin(); it != files.end(); ++it) {
      if (it->second.lock() == shared_) {
        files.erase(it);
        break;
      }
    }
  }
  shared_.reset();
}

}  // namespace ardelink::detail
