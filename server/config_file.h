#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesk::server {

// One "key = value" line of a settings file.
struct ConfigEntry {
  int line = 0;
  std::string key;
  std::string value;
};

// The settings of a file's text: "key = value" lines, blank lines and
// "#" comments (a whole line); or, for the first line that is none of
// these, "line N: " and what is wrong. Keys are not checked here.
std::variant<std::vector<ConfigEntry>, std::string> ReadConfigText(std::string_view text);

// The same for a file; errors begin with the file's name.
std::variant<std::vector<ConfigEntry>, std::string> ReadConfigFile(const std::filesystem::path& file);

}  // namespace vesk::server
