#ifndef ARDELINK_TESTS_SUPPORT_TOOL_HOME_H
#define ARDELINK_TESTS_SUPPORT_TOOL_HOME_H

// What a test that runs the tool needs so that no run touches the user's
// files: a folder of its own for the cache home, and outputs whose answer
// times compare whole.

#include <stdlib.h>

#include <filesystem>
#include <regex>
#include <string>
#include <system_error>

namespace ardelink::testing {

// A fresh folder, removed at the end; its path is empty if none could be made.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ardelink-tool-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Every tool run of this process from now on keeps its answers under
// `folder`: XDG_CACHE_HOME is folder/xdg and HOME is folder/home, and
// children inherit both. No configuration of the user's is read either:
// XDG_CONFIG_HOME is folder/config, and the tool's own variables are unset.
inline void KeepToolCacheIn(const std::filesystem::path& folder) {
  ::setenv("XDG_CACHE_HOME", (folder / "xdg").c_str(), 1);
  ::setenv("HOME", (folder / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  ::unsetenv("ARDELINK_CONFIG");
  ::unsetenv("ARDELINK_CACHE");
}

// Answer times (ISO 8601 UTC) as "TIME".
inline std::string MaskTimes(const std::string& text) {
  static const std::regex time("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
  return std::regex_replace(text, time, "TIME");
}

}  // namespace ardelink::testing

#endif
