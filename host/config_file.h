#ifndef ARDELINK_HOST_CONFIG_FILE_H
#define ARDELINK_HOST_CONFIG_FILE_H

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ardelink::tool {

// One setting of the configuration file: its key (a section's keys as
// "section.key"), its value as the text an option would take, and where it
// stands for messages ("config.toml:3").
struct ConfigSetting {
  std::string key;
  std::string value;
  bool is_flag = false;  // a true or false
  std::size_t line = 0;
  std::string where;
};

using ConfigSettings = std::vector<ConfigSetting>;

// The settings of a TOML file, in file order, or a message that names the
// file and line of the problem. Tables of tables and arrays have no use
// here and are refused where they stand.
std::variant<ConfigSettings, std::string> ReadConfigFile(const std::string& path);

// The file read when no --config names one: ARDELINK_CONFIG, else
// $XDG_CONFIG_HOME/ardelink/config.toml, ~/.config/... without it. The
// second member tells whether the file must exist (one the user named).
struct ConfigChoice {
  std::string path;
  bool named = false;
};
std::optional<ConfigChoice> DefaultConfigFile();

}  // namespace ardelink::tool

#endif
