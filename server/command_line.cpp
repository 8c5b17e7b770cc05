#include "server/command_line.h"

#include <charconv>
#include <limits>
#include <optional>

namespace vesk::server {

namespace {

template <class Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// HOST:PORT, or [V6]:PORT.
bool ParseListen(std::string_view text, ServerSettings& settings) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::optional<std::uint16_t> port = ParseNumber<std::uint16_t>(text.substr(colon + 1));
  if (host.empty() || !port) return false;
  settings.host = std::string(host);
  settings.port = *port;
  return true;
}

}  // namespace

std::variant<CommandLine, std::string> ParseCommandLine(const std::vector<std::string_view>& args) {
  CommandLine line;
  ServerSettings& settings = line.settings;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      line.help = true;
      continue;
    }
    if (arg == "--recover") {
      line.recover = true;
      continue;
    }
    if (i + 1 >= args.size()) return std::string(arg) + " needs a value, or is not an option";
    const std::string_view value = args[++i];
    auto count = [&](auto& into) {
      using Number = std::decay_t<decltype(into)>;
      const std::optional<Number> number = ParseNumber<Number>(value);
      if (number) into = *number;
      return number.has_value();
    };
    auto millis = [&](std::chrono::milliseconds& into) {
      std::uint32_t number = 0;
      if (!count(number)) return false;
      into = std::chrono::milliseconds(number);
      return true;
    };
    bool good = true;
    if (arg == "--listen") {
      good = ParseListen(value, settings);
    } else if (arg == "--data-dir") {
      line.dataDir = std::string(value);
      good = !value.empty();
    } else if (arg == "--tls-cert") {
      settings.tlsCertificate = std::string(value);
    } else if (arg == "--tls-key") {
      settings.tlsKey = std::string(value);
    } else if (arg == "--video-grace-ms") {
      good = millis(settings.videoGrace);
    } else if (arg == "--heartbeat-ms") {
      good = millis(settings.heartbeat) && settings.heartbeat.count() > 0;
    } else if (arg == "--max-message-bytes") {
      good = count(settings.limits.messageBytes) && settings.limits.messageBytes > 0;
    } else if (arg == "--max-connections-per-address") {
      good = count(settings.limits.connectionsPerAddress);
    } else if (arg == "--threads") {
      good = count(settings.networkThreads) && settings.networkThreads > 0;
    } else {
      return "unknown option " + std::string(arg);
    }
    if (!good) return "bad value for " + std::string(arg) + ": " + std::string(value);
  }
  if (line.help) return line;
  if (line.dataDir.empty()) return std::string("--data-dir is needed");
  if (settings.tlsCertificate.empty() != settings.tlsKey.empty()) {
    return std::string("--tls-cert and --tls-key go together");
  }
  return line;
}

std::string UsageText() {
  return "usage: vesk-server --data-dir DIR [--listen HOST:PORT] [--tls-cert FILE --tls-key FILE]\n"
         "                   [--video-grace-ms N] [--heartbeat-ms N] [--max-message-bytes N]\n"
         "                   [--max-connections-per-address N] [--threads N] [--recover]\n"
         "  --listen HOST:PORT  where to listen (default 127.0.0.1:7300; port 0: any free one)\n"
         "  --data-dir DIR      the database folder (created when missing)\n"
         "  --tls-cert, --tls-key  PEM files: serve wss:// and https://\n"
         "  --video-grace-ms N  how long a broken connection keeps its video participant\n"
         "                      (default 10000)\n"
         "  --heartbeat-ms N    how often idle connections are pinged (default 5000)\n"
         "  --max-message-bytes N  the largest message taken (default 262144)\n"
         "  --max-connections-per-address N  (default 64)\n"
         "  --threads N         network threads (default 4)\n"
         "  --recover           move a damaged database aside and begin with a fresh one\n";
}

}  // namespace vesk::server
