/*
 * Turns the program's arguments, and a settings file if one is named, into a CommandLine or a
 * message about the first problem found. ParseCommandLine first collects the options and checks
 * their names, then applies the file, then the options in order, so that the command line wins.
 * Both sources go through KnownSetting and Apply and thus follow the same value rules. Checks that
 * concern several settings come last, once both sources are merged.
 */
#include "server/command_line.h"

#include <charconv>
#include <optional>
#include <utility>

#include "server/config_file.h"
#include "services/redis_store/redis_address.h"

namespace vesk::server {

namespace {

// Accepts a number only if it fills the whole text and fits the type. For a 16-bit port, "7300"
// passes, while "", "73x", "+73", "-1" and "70000" give nothing.
template <class Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// HOST:PORT, or [V6]:PORT.
bool ParseListen(std::string_view text, ServerSettings& settings) {
  // The last colon separates the port, since a V6 host has colons of its own: "[::1]:7300" gives
  // the host "::1" and port 7300.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::optional<std::uint16_t> port = ParseNumber<std::uint16_t>(text.substr(colon + 1));
  // Both parts are checked before either is stored, so a refused text leaves the settings as they
  // were. Port 0 is let through.
  if (host.empty() || !port) return false;
  settings.host = std::string(host);
  settings.port = *port;
  return true;
}

// Options that take no value on the command line.
bool IsSwitch(std::string_view option) {
  return option == "--help" || option == "-h" || option == "--version" || option == "--recover";
}

// Sets the setting `key` (a long option's name without its dashes) from
// `value`; false when the value does not fit it. Unknown keys are refused
// by the caller's lookup (KnownSetting) before they get here.
bool Apply(CommandLine& line, std::string_view key, std::string_view value) {
  ServerSettings& settings = line.settings;
  // The target's own type sets the range, so each count is bounded by the field it goes into. The
  // field changes only when the number parses.
  auto count = [&](auto& into) {
    using Number = std::decay_t<decltype(into)>;
    const std::optional<Number> number = ParseNumber<Number>(value);
    if (number) into = *number;
    return number.has_value();
  };
  // Reads through a 32-bit unsigned number, so negative times are refused and the largest is
  // 4294967295 ms.
  auto millis = [&](std::chrono::milliseconds& into) {
    std::uint32_t number = 0;
    if (!count(number)) return false;
    into = std::chrono::milliseconds(number);
    return true;
  };
  if (key == "listen") return ParseListen(value, settings);
  // Here and in several cases below the value is stored before it is judged. That does no harm
  // because a false result makes ParseCommandLine return an error instead of the line.
  if (key == "data-dir") {
    line.dataDir = std::string(value);
    return !value.empty();
  }
  if (key == "tls-cert") {
    settings.tlsCertificate = std::string(value);
    return !value.empty();
  }
  if (key == "tls-key") {
    settings.tlsKey = std::string(value);
    return !value.empty();
  }
  // Zero is a valid grace time, whereas the heartbeat below must be above zero.
  if (key == "video-grace-ms") return millis(settings.videoGrace);
  if (key == "janus") {
    // Only a plain WebSocket reaches Janus from a device.
    settings.janus = std::string(value);
    return value.substr(0, 5) == "ws://" && value.size() > 5;
  }
  if (key == "heartbeat-ms") return millis(settings.heartbeat) && settings.heartbeat.count() > 0;
  if (key == "max-message-bytes") {
    return count(settings.limits.messageBytes) && settings.limits.messageBytes > 0;
  }
  if (key == "max-connections-per-address") return count(settings.limits.connectionsPerAddress);
  if (key == "threads") return count(settings.networkThreads) && settings.networkThreads > 0;
  if (key == "store") {
    std::string error;
    line.store = std::string(value);
    // The address parser's own error text is not passed on; the user gets the general "bad value"
    // message.
    return value == "sqlite" || services::redis_store::ParseRedisAddress(value, error).has_value();
  }
  if (key == "redis-fsync") {
    line.redisFsync = std::string(value);
    return value == "everysec" || value == "always";
  }
  // Reached from a settings file only, where the value must be spelled out. On the command line
  // the option is a switch that ParseCommandLine handles itself.
  if (key == "recover") {
    line.recover = value == "true";
    return value == "true" || value == "false";
  }
  return false;
}

// Must be kept in step with Apply: a key missing here is reported as unknown, and one listed here
// but not handled there as a bad value. Since "config", "help" and "version" are not listed, a
// file cannot set them.
bool KnownSetting(std::string_view key) {
  for (std::string_view known :
       {"listen", "data-dir", "tls-cert", "tls-key", "video-grace-ms", "janus", "heartbeat-ms",
        "max-message-bytes", "max-connections-per-address", "threads", "store", "redis-fsync",
        "recover"}) {
    if (key == known) return true;
  }
  return false;
}

// The settings of a --config file, or what is wrong with the first bad one.
std::optional<std::string> ApplyConfig(CommandLine& line, const std::string& file) {
  auto read = ReadConfigFile(file);
  if (auto* error = std::get_if<std::string>(&read)) return *error;
  // Only known keys get this far, so the list holds at most 13 names and a plain search is enough.
  std::vector<std::string> seen;
  for (const ConfigEntry& entry : std::get<std::vector<ConfigEntry>>(read)) {
    // Starts each message with the place, as in "server.conf:3: ".
    const std::string where = file + ":" + std::to_string(entry.line) + ": ";
    if (!KnownSetting(entry.key)) return where + "unknown setting \"" + entry.key + "\"";
    for (const std::string& key : seen) {
      if (key == entry.key) return where + entry.key + " is set twice";
    }
    seen.push_back(entry.key);
    if (!Apply(line, entry.key, entry.value)) {
      return where + "bad value for " + entry.key + ": " + entry.value;
    }
  }
  return std::nullopt;
}

}  // namespace

std::variant<CommandLine, std::string> ParseCommandLine(const std::vector<std::string_view>& args) {
  CommandLine line;
  // The options as given, checked for their names first, so that the file
  // of --config is read before any of them is applied.
  std::vector<std::pair<std::string_view, std::string_view>> options;
  std::optional<std::string> config;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Tested before KnownSetting, which also knows "recover" and would make the switch ask for a
    // value.
    if (IsSwitch(arg)) {
      options.emplace_back(arg, "");
      continue;
    }
    // The test for "--" also guards substr(2), which would throw on an argument shorter than two
    // characters.
    const bool known = arg == "--config" || (arg.substr(0, 2) == "--" && KnownSetting(arg.substr(2)));
    if (!known) return "unknown option " + std::string(arg);
    if (i + 1 >= args.size()) return std::string(arg) + " needs a value";
    // Moves past the value, so that the loop does not read it as an option.
    const std::string_view value = args[++i];
    if (arg != "--config") {
      options.emplace_back(arg, value);
    } else if (config) {
      return std::string("--config is given twice");
    } else {
      config = std::string(value);
    }
  }
  if (config) {
    if (std::optional<std::string> error = ApplyConfig(line, *config)) return *error;
  }
  // Options apply in the order given, so a repeated one takes its last value: "--threads 2
  // --threads 4" ends with 4.
  for (const auto& [option, value] : options) {
    if (option == "--help" || option == "-h") {
      line.help = true;
    } else if (option == "--version") {
      line.version = true;
    } else if (option == "--recover") {
      line.recover = true;
    } else if (!Apply(line, option.substr(2), value)) {
      return "bad value for " + std::string(option) + ": " + std::string(value);
    }
  }
  // Returns ahead of the checks below, so "--help" works without a data folder. Unknown options
  // and a bad settings file have already been reported by then.
  if (line.help || line.version) return line;
  if (line.dataDir.empty()) return std::string("--data-dir is needed");
  // True when exactly one of the two is set. As the sources are merged by now, the certificate may
  // come from the file and the key from the command line.
  if (line.settings.tlsCertificate.empty() != line.settings.tlsKey.empty()) {
    return std::string("--tls-cert and --tls-key go together");
  }
  return line;
}

std::string UsageText() {
  return "usage: vesk-server --data-dir DIR [--listen HOST:PORT] [--tls-cert FILE --tls-key FILE]\n"
         "                   [--video-grace-ms N] [--janus ws://HOST:PORT] [--heartbeat-ms N]\n"
         "                   [--max-message-bytes N] [--max-connections-per-address N]\n"
         "                   [--threads N] [--recover]\n"
         "                   [--store sqlite|redis://HOST:PORT] [--redis-fsync everysec|always]\n"
         "       vesk-server --config FILE [OPTION...]\n"
         "       vesk-server --help | --version\n";
}

// The defaults named here are plain text and not read from ServerSettings, so a changed default
// has to be changed here as well.
std::string HelpText() {
  return UsageText() +
         "\n"
         "  --listen HOST:PORT                where to listen (default 127.0.0.1:7300; port 0: any)\n"
         "  --data-dir DIR                    the database folder (created when missing)\n"
         "  --tls-cert FILE                   PEM certificate: serve wss:// and https://\n"
         "  --tls-key FILE                    PEM private key of the certificate\n"
         "  --video-grace-ms N                how long a broken connection keeps its video (default 10000)\n"
         "  --janus ws://HOST:PORT            the Janus that carries pictures and voices (default none)\n"
         "  --heartbeat-ms N                  how often idle connections are pinged (default 5000)\n"
         "  --max-message-bytes N             the largest message taken (default 262144)\n"
         "  --max-connections-per-address N   connections one address may hold (default 64)\n"
         "  --threads N                       network threads (default: the cores less two, 1 to 8)\n"
         "  --recover                         move a damaged database aside and start afresh\n"
         "  --store sqlite|redis://HOST:PORT  where the backend lives (default sqlite: in --data-dir;\n"
         "                                    a Redis is shared by every node given the same one)\n"
         "  --redis-fsync everysec|always     when Redis writes its AOF to disk (default everysec)\n"
         "  --config FILE                     settings as \"key = value\" lines named as above\n"
         "  --help, -h                        this text\n"
         "  --version                         the program's version\n"
         "\n"
         "  In a --config file \"recover = true\" stands for --recover and # begins a comment;\n"
         "  an option on the command line overrides the file.\n";
}

}  // namespace vesk::server
