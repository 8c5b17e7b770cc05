/*
 * Turns the program's arguments into a filled-in settings object or one error message, and holds
 * the usage and help texts and the default data folder. Parsing goes in two passes: a loop reads
 * the options from left to right and checks each value by itself, then a chain of checks refuses
 * combinations that make no sense together. Both passes report through the same error string, and
 * an empty one means success. Nothing is printed and no file is opened here; the caller acts on
 * the result.
 */
#include "tools/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

#include "platform/net/server_address.h"

namespace vesk::tools {

namespace {

// The whole text must be one decimal number within min and max, both included. On failure out
// keeps what it held, so a default set earlier survives a refused value.
template <class Int>
bool ParseNumber(const std::string& text, Int min, Int max, Int& out) {
  Int value{};
  const char* end = text.data() + text.size();
  // from_chars skips no spaces and takes no plus sign, and it stops at the first character that
  // does not fit. "12x" therefore parses as 12 but leaves ptr short of end, which refuses it;
  // empty text and numbers too large for Int come back as an error in ec.
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < min || value > max) return false;
  out = value;
  return true;
}

}  // namespace

// Stops at the first error, leaving the settings read so far in commandLine, so a caller has to
// look at error before using them. When an option with a value is repeated, the last one wins.
// --help and --version do not end the parsing: a wrong argument after them is still an error.
ParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
  ParseResult result;
  CommandLine& line = result.commandLine;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    // Fetches the value of the current option and moves i onto it, so that the loop does not read
    // it as an option next. The argument is taken as it stands, even when it starts with dashes.
    // arg stays bound to the option itself, so messages built after the call still name it.
    auto value = [&](std::string& out) {
      if (i + 1 >= arguments.size()) {
        result.error = arg + " needs a value";
        return false;
      }
      out = arguments[++i];
      return true;
    };
    std::string text;
    if (arg == "--headless") {
      line.headless = true;
    } else if (arg == "--recover") {
      line.recover = true;
    } else if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else if (arg == "--version") {
      line.version = true;
    } else if (arg == "--frames") {
      // ParseNumber wants one type for the bounds and the target, so the number goes into an int
      // first and is stored only once accepted.
      int frames = 0;
      if (!value(text)) break;
      if (!ParseNumber(text, 0, 100'000'000, frames)) {
        result.error = "--frames takes a whole number of frames, not \"" + text + "\"";
        break;
      }
      line.frames = frames;
    } else if (arg == "--devices") {
      if (!value(text)) break;
      if (!ParseNumber(text, 1, 5, line.devices)) {
        result.error = "--devices takes 1 to 5, not \"" + text + "\"";
        break;
      }
    } else if (arg == "--bots") {
      if (!value(text)) break;
      if (!ParseNumber(text, 0, 5, line.bots)) {
        result.error = "--bots takes 0 to 5, not \"" + text + "\"";
        break;
      }
    } else if (arg == "--games") {
      if (!value(text)) break;
      if (!ParseNumber(text, 1, 10'000, line.games)) {
        result.error = "--games takes 1 to 10000, not \"" + text + "\"";
        break;
      }
    } else if (arg == "--trace") {
      if (!value(text)) break;
      line.traceFile = text;
    } else if (arg == "--dump-db") {
      if (!value(text)) break;
      line.dumpDbFile = text;
    } else if (arg == "--seed") {
      std::uint32_t seed = 0;
      if (!value(text)) break;
      // The type is spelled out because 0 is an int and UINT32_MAX is unsigned, from which the
      // compiler could not deduce a single Int. Being unsigned, it also refuses a minus sign.
      if (!ParseNumber<std::uint32_t>(text, 0, UINT32_MAX, seed)) {
        result.error = "--seed takes a whole number, not \"" + text + "\"";
        break;
      }
      line.seed = seed;
    } else if (arg == "--data-dir") {
      if (!value(text)) break;
      line.dataDir = text;
    } else if (arg == "--reset-password") {
      if (!value(text)) break;
      line.resetPasswordToken = text;
    } else if (arg == "--server") {
      if (!value(line.server)) break;
      std::string error;
      // Only checks the list: line.server keeps the text as given, not the parsed addresses.
      if (!net::ParseServerAddresses(line.server, error)) {
        result.error = "--server: " + error;
        break;
      }
    } else if (arg == "--server-certificate") {
      if (!value(text)) break;
      line.serverCertificate = text;
    } else if (arg == "--janus") {
      if (!value(line.janus)) break;
      if (!line.janus.starts_with("ws://") || line.janus.size() <= 5) {
        result.error = "--janus takes ws://HOST:PORT, not \"" + line.janus + "\"";
        break;
      }
    } else if (arg == "--ice-address") {
      if (!value(line.iceAddress)) break;
    } else if (arg == "--video-log") {
      if (!value(text)) break;
      line.videoLog = text;
    } else if (arg == "--create") {
      line.createRoom = true;
    } else if (arg == "--join") {
      if (!value(line.joinCode)) break;
      // The code stays text, which keeps leading zeros: "00412345" is a valid code. The lambda
      // takes unsigned char because isdigit is undefined for negative char values.
      if (line.joinCode.size() != 8 ||
          !std::all_of(line.joinCode.begin(), line.joinCode.end(),
                       [](unsigned char c) { return std::isdigit(c); })) {
        result.error = "--join takes a room code of 8 digits, not \"" + line.joinCode + "\"";
        break;
      }
    } else if (arg == "--players") {
      int players = 0;
      if (!value(text)) break;
      if (!ParseNumber(text, 2, 5, players)) {
        result.error = "--players takes 2 to 5, not \"" + text + "\"";
        break;
      }
      line.players = players;
    } else if (arg == "--screenshot") {
      if (!value(text)) break;
      line.screenshot = text;
    } else {
      result.error = "unknown argument \"" + arg + "\"";
      break;
    }
  }
  // The checks below need the complete line, which makes the order of options irrelevant: "--bots
  // 2 --devices 2" is judged only after both are read. After an early stop they would judge half a
  // line and could replace the real error.
  if (!result.error.empty()) return result;
  if (line.bots > line.devices) {
    result.error = "--bots cannot be more than --devices";
  } else if ((line.createRoom || !line.joinCode.empty() || line.players) && line.server.empty()) {
    // An empty server or join code means the option was not given. Only the first matching check
    // reports, so --create with --join and no --server gets this message, not the next one.
    result.error = "--create, --join and --players are for a party on a server (--server URL)";
  } else if (line.createRoom && !line.joinCode.empty()) {
    result.error = "--create and --join cannot go together";
  } else if (!line.server.empty() && line.bots > 0 && !line.createRoom && line.joinCode.empty()) {
    // Applies only when there are bots; --server without them needs neither option.
    result.error = "a party on a server either creates its room (--create) or joins one (--join CODE)";
  } else if ((!line.janus.empty() || !line.iceAddress.empty()) && line.server.empty()) {
    result.error = "--janus and --ice-address are for live video on a server (--server URL)";
  } else if (!line.server.empty() && line.resetPasswordToken) {
    result.error = "--reset-password works on the embedded services, not with --server";
  }
  return result;
}

// HelpText starts with this text, so the synopsis is written once. A new option needs its branch
// in ParseCommandLine as well as its place here and in HelpText; nothing ties the three together.
std::string UsageText() {
  return "usage: vesk [--headless] [--frames N] [--devices N] [--seed S] [--data-dir DIR]\n"
         "            [--screenshot FILE] [--recover]\n"
         "       vesk --headless --devices N --bots N [--games G] [--seed S] [--trace FILE]\n"
         "            [--dump-db FILE] [--data-dir DIR]\n"
         "       vesk [--data-dir DIR] [--recover] --reset-password TOKEN\n"
         "       vesk --server ws://HOST:PORT [--server-certificate FILE] [--janus URL]\n"
         "            [--ice-address ADDR] [--video-log FILE] [--devices N] ...\n"
         "       vesk --headless --server URL --devices N --bots N (--create | --join CODE)\n"
         "            [--players P] [--games G] [--seed S] [--trace FILE] [--data-dir DIR]\n"
         "       vesk --help | --version\n";
}

// The ranges quoted here repeat the bounds in ParseCommandLine and have to change with them. The
// seed formula worked through for 3 devices: seed 1 starts at Bot 3-3+1 = 1, seed 2 at Bot 6-3+1 =
// 4, so blocks of three do not overlap.
std::string HelpText() {
  return UsageText() +
         "\n"
         "  --headless                 no window (also when there is no display)\n"
         "  --frames N                 stop after N frames\n"
         "  --devices N                N phones (1 to 5) in this process, side by side\n"
         "  --seed S                   seed of the devices' random generators (see below)\n"
         "  --data-dir DIR             the devices' and services' data ($XDG_DATA_HOME/vesk)\n"
         "  --screenshot FILE          write the first device's last frame as a PNG\n"
         "  --recover                  move a damaged database aside and start afresh\n"
         "  --bots N                   the last N devices play by themselves\n"
         "  --games G                  games a party of bots plays (1 to 10000)\n"
         "  --trace FILE               a party's applied moves, one JSON line each\n"
         "  --dump-db FILE             a party's database tree once its last game is scored\n"
         "  --reset-password TOKEN     set a new password with the token of a reset mail\n"
         "  --server URL[,URL...]      play on the vesk-server at ws://HOST:PORT or wss://; more\n"
         "                             nodes of the same backend, tried in turn when one is gone\n"
         "  --server-certificate FILE  a certificate to trust for wss:// besides the system's\n"
         "  --janus URL                live video through this Janus (ws://), not the server's\n"
         "  --ice-address ADDR         an address live video's ICE gathers on besides its own\n"
         "  --video-log FILE           what the video tiles show, one JSON line per picture\n"
         "  --create                   a party on a server: its first bot creates the room\n"
         "  --join CODE                a party on a server: every bot joins room CODE\n"
         "  --players P                the owner starts once P players (2 to 5) are in\n"
         "  --help, -h                 this text\n"
         "  --version                  the program's version\n"
         "\n"
         "  The same --seed and data folders replay a headless party exactly. On a server,\n"
         "  --seed S also numbers a process's bots: Bot S*N-N+1 onwards for N devices, so\n"
         "  processes with different seeds have different accounts.\n"
         "  VESK_RESOURCES names the folder of the game's screens, pictures and sounds\n"
         "  (default: share/vesk next to the installed program).\n";
}

std::filesystem::path DefaultDataDir() {
  // A variable set to nothing counts as unset; otherwise the result would be the relative path
  // "vesk", which depends on the working folder.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "vesk";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "vesk";
  // Reached only when neither variable has a value. current_path throws if the working folder
  // cannot be read.
  return std::filesystem::current_path() / "vesk-data";
}

}  // namespace vesk::tools
