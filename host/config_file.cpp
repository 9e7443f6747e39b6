/*
 * Reads a TOML file into a flat list of settings, and works out which file to read when none is
 * named. ReadConfigFile parses the whole text, then walks the root table and one level of
 * sections, with SettingOf turning values into text; one unusable value makes the whole result a
 * message. DefaultConfigFile looks at the environment alone and does not check that the file
 * exists.
 */
#include "config_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace ardelink::tool {
namespace {

// A value as the option's text; nothing for a table or an array.
std::optional<ConfigSetting> SettingOf(std::string key, const toml::node& node,
                                       const std::string& path) {
  const std::size_t line = node.source().begin.line;
  ConfigSetting setting{std::move(key), {}, false, line, path + ":" + std::to_string(line)};
  if (const auto* text = node.as_string()) {
    setting.value = text->get();
  } else if (const auto* number = node.as_integer()) {
    setting.value = std::to_string(number->get());
  } else if (const auto* real = node.as_floating_point()) {
    char digits[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same number,
    // whatever the locale: 0.1 stays "0.1".
    const auto end = std::to_chars(digits, digits + sizeof digits, real->get()).ptr;
    setting.value.assign(digits, end);
  } else if (const auto* flag = node.as_boolean()) {
    setting.value = flag->get() ? "true" : "false";
    // Tells a real boolean from the quoted text "true", which leaves this false.
    setting.is_flag = true;
  } else {
    return std::nullopt;
  }
  return setting;
}

}  // namespace

std::variant<ConfigSettings, std::string> ReadConfigFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return "cannot read the configuration file " + path + ": " + std::strerror(errno);
  }
  std::ostringstream content;
  content << file.rdbuf();
  toml::table root;
  try {
    root = toml::parse(content.str(), path);
  } catch (const toml::parse_error& e) {
    return path + ":" + std::to_string(e.source().begin.line) + ": " +
           std::string(e.description());
  }
  ConfigSettings settings;
  std::string problem;
  const auto add = [&](std::string key, const toml::node& node) {
    // The key is copied, not moved, since the message below still needs it.
    auto setting = SettingOf(key, node, path);
    if (!setting) {
      // Only the first problem met is reported; the walk goes on, but its settings are dropped.
      if (problem.empty()) {
        problem = path + ":" + std::to_string(node.source().begin.line) + ": '" + key +
                  "' wants a text, a number or true/false";
      }
      return;
    }
    settings.push_back(std::move(*setting));
  };
  for (const auto& [key, node] : root) {
    const std::string name(key.str());
    // Only one level is opened up: a table [a.b] reaches add as the value of "a.b", where
    // SettingOf has no text for it, and so is refused.
    if (const auto* section = node.as_table()) {
      for (const auto& [inner_key, inner] : *section) {
        add(name + "." + std::string(inner_key.str()), inner);
      }
    } else {
      add(name, node);
    }
  }
  if (!problem.empty()) return problem;
  // toml++ keeps keys ordered by name; the file's order reads better in
  // messages and makes a later server row win as it would on the command line.
  std::stable_sort(settings.begin(), settings.end(),
                   [](const auto& a, const auto& b) { return a.line < b.line; });
  return settings;
}

std::optional<ConfigChoice> DefaultConfigFile() {
  if (const char* named = std::getenv("ARDELINK_CONFIG"); named != nullptr && *named != '\0') {
    return ConfigChoice{named, true};
  }
  std::string folder;
  // A relative XDG_CONFIG_HOME is passed over, as the XDG specification asks, and HOME is tried
  // next.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
    folder = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    folder = std::string(home) + "/.config";
  } else {
    return std::nullopt;
  }
  return ConfigChoice{folder + "/ardelink/config.toml", false};
}

}  // namespace ardelink::tool
