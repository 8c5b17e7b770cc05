#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/server_settings.h"

namespace vesk::server {

// What vesk-server was asked to do.
struct CommandLine {
  bool help = false;
  bool version = false;
  ServerSettings settings;  // without the backend's own settings
  std::filesystem::path dataDir;
  bool recover = false;
  // "sqlite" (the database file in dataDir) or redis://HOST:PORT, shared
  // with the other nodes; with Redis, dataDir keeps only the reset mails.
  std::string store = "sqlite";
  // How the Redis store's AOF reaches the disk: "everysec" or "always".
  std::string redisFsync = "everysec";
};

// The command line (without the program name), or what is wrong with it.
// A --config FILE holds the same settings as "key = value" lines, the keys
// being the long options' names ("recover = true" for --recover); it is read
// first wherever it stands, so the command line's options override it.
std::variant<CommandLine, std::string> ParseCommandLine(const std::vector<std::string_view>& args);

// The forms of the command, printed after a bad one.
std::string UsageText();
// What --help prints: the usage, then every option with its meaning.
std::string HelpText();

}  // namespace vesk::server
