#include "cache/cache_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "ardelink/answer_cache.h"

namespace ardelink::detail {
namespace {

// The error number comes in by value, so building the text cannot change the errno being reported.
[[noreturn]] void Unavailable(const std::string& path, std::string_view doing, int error) {
  std::string text = "cache file " + path + ": ";
  text += doing;
  text += ": ";
  text += std::strerror(error);
  throw CacheError(CacheError::Kind::kUnavailable, text);
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    // pw_dir points into the local buffer; the returned string copies it before the buffer goes
    // away.
    return found->pw_dir;
  }
  throw CacheError(CacheError::Kind::kUnavailable,
                   "no cache folder: neither XDG_CACHE_HOME nor a home folder is set");
}

// Every missing folder on the way to the file's own, like mkdir -p.
void MakeFolders(const std::string& file) {
  const std::size_t last_slash = file.rfind('/');
  // A bare name or a file directly under "/" has no folder to make.
  if (last_slash == std::string::npos || last_slash == 0) return;
  const std::string folder = file.substr(0, last_slash);
  // For "/a/b/f" this makes "/a", then "/a/b"; the search starts at 1 to pass over the leading
  // slash. A folder that already exists is accepted, so another process may make it at the same
  // time.
  for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    const std::string part = at == std::string::npos ? folder : folder.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      Unavailable(file, "cannot make the folder " + part, errno);
    }
    if (at == std::string::npos) break;
  }
}

}  // namespace

std::string DefaultCachePath() {
  // Relative values are to be ignored, as the base-directory rules say.
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  std::string base = xdg != nullptr && xdg[0] == '/' ? std::string(xdg) : HomeFolder() + "/.cache";
  return base + "/ardelink/answers.sqlite";
}

void PrepareCacheFile(const std::string& path) {
  if (path.empty()) {
    throw CacheError(CacheError::Kind::kUnavailable, "cache file: the name is empty");
  }
  MakeFolders(path);
  // O_NONBLOCK: a FIFO in the file's place must not hang the open. A link
  // is not followed: through one, another file of the user's (or a
  // dangling link's target) would be made a database.
  const int fd =
      open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
  if (fd < 0 && errno == ELOOP) {
    throw CacheError(CacheError::Kind::kUnavailable,
                     "cache file " + path + ": a symbolic link, which is not followed");
  }
  if (fd < 0) Unavailable(path, "cannot open", errno);
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) {
    throw CacheError(CacheError::Kind::kUnavailable,
                     "cache file " + path + ": not a regular file");
  }
}

}  // namespace ardelink::detail
