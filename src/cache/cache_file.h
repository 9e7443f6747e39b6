#ifndef ARDELINK_CACHE_CACHE_FILE_H
#define ARDELINK_CACHE_CACHE_FILE_H

#include <string>

namespace ardelink::detail {

// $XDG_CACHE_HOME/ardelink/answers.sqlite, else the same under ~/.cache.
// Throws CacheError when no home folder is known.
std::string DefaultCachePath();

// Makes sure the cache file exists as a regular file, not a symbolic link:
// missing folders above it are made with mode 0700 and a missing file with
// mode 0600 (SQLite gives its -wal and -shm files the same mode). Throws
// CacheError.
void PrepareCacheFile(const std::string& path);

}  // namespace ardelink::detail

#endif
