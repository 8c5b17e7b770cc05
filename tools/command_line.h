#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vesk::tools {

// What the program was asked to do.
struct CommandLine {
  bool headless = false;
  // Frames to run before stopping; none runs until the window closes.
  std::optional<int> frames;
  int devices = 1;
  // How many of the devices (the last ones) play by themselves.
  int bots = 0;
  // Games a party of bots plays before the program stops.
  int games = 1;
  std::optional<std::uint32_t> seed;
  // One JSON line per device and applied move of a party; empty: none.
  std::filesystem::path traceFile;
  // The database tree once a party's last game is scored; empty: none.
  std::filesystem::path dumpDbFile;
  // Where devices and the embedded services keep their data; empty: XDG.
  std::filesystem::path dataDir;
  std::filesystem::path screenshot;
  // Set a new password with the token of a reset mail, then stop.
  std::optional<std::string> resetPasswordToken;
  // A damaged database is moved aside and a fresh one made.
  bool recover = false;
  // The devices use this vesk-server (ws:// or wss://) instead of the
  // embedded services; empty: embedded.
  std::string server;
  // wss://: a certificate to trust besides the system's.
  std::filesystem::path serverCertificate;
  // Live video on a server: a Janus to use instead of the one the server
  // names, and an address for the ICE agent to gather on; empty: none.
  std::string janus;
  std::string iceAddress;
  // What the video tiles show, one JSON line per picture (tools/video_log.h).
  std::filesystem::path videoLog;
  // A party on a server: the first bot creates the room (createRoom), or
  // every bot joins the room of this code; the owner starts once `players`
  // players (all processes together) are in the room.
  bool createRoom = false;
  std::string joinCode;
  std::optional<int> players;
  bool help = false;
  bool version = false;
};

struct ParseResult {
  CommandLine commandLine;
  // Empty when the arguments were understood.
  std::string error;
};

ParseResult ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text printed after a bad argument: the forms of the command.
std::string UsageText();
// What --help prints: the usage, then every flag with its meaning.
std::string HelpText();

// $XDG_DATA_HOME/vesk, else ~/.local/share/vesk.
std::filesystem::path DefaultDataDir();

}  // namespace vesk::tools
