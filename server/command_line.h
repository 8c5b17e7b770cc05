#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/server_settings.h"

namespace vesk::server {

// What vesk-server was asked to do.
struct CommandLine {
  bool help = false;
  ServerSettings settings;  // without the backend's own settings
  std::filesystem::path dataDir;
  bool recover = false;
};

// The command line (without the program name), or what is wrong with it.
std::variant<CommandLine, std::string> ParseCommandLine(const std::vector<std::string_view>& args);

std::string UsageText();

}  // namespace vesk::server
