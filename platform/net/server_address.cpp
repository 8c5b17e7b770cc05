#include "platform/net/server_address.h"

#include <algorithm>
#include <cctype>

namespace vesk::net {

std::string ServerAddress::Url() const {
  return std::string(tls ? "wss://" : "ws://") + host + ":" + port + target;
}

std::optional<ServerAddress> ParseServerAddress(std::string_view url, std::string& error) {
  ServerAddress address;
  if (url.starts_with("ws://")) {
    url.remove_prefix(5);
  } else if (url.starts_with("wss://")) {
    address.tls = true;
    url.remove_prefix(6);
  } else {
    error = "a server address starts with ws:// or wss://";
    return std::nullopt;
  }
  const std::size_t slash = url.find('/');
  std::string_view authority = url.substr(0, slash);
  // Without a path the target keeps its default, "/".
  if (slash != std::string_view::npos) address.target = std::string(url.substr(slash));
  // The last colon divides host and port, since an IPv6 host holds colons itself: "[::1]:7000"
  // gives "::1" and "7000" once the brackets are off.
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos || colon == 0) {
    error = "a server address names its host and port (ws://HOST:PORT)";
    return std::nullopt;
  }
  std::string_view host = authority.substr(0, colon);
  const std::string_view port = authority.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // At most five digits, so stoi below cannot overflow.
  const bool portIsNumber = !port.empty() && port.size() <= 5 &&
                            std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); });
  if (!portIsNumber || std::stoi(std::string(port)) == 0 || std::stoi(std::string(port)) > 65535) {
    error = "the port of a server address is a number from 1 to 65535";
    return std::nullopt;
  }
  // unsigned char, because isalnum is undefined for negative values other than EOF.
  const bool hostIsPlain = std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == ':';
  });
  if (host.empty() || !hostIsPlain) {
    error = "the host of a server address is a name or an IP address";
    return std::nullopt;
  }
  address.host = std::string(host);
  address.port = std::string(port);
  return address;
}

std::optional<std::vector<ServerAddress>> ParseServerAddresses(std::string_view urls,
                                                               std::string& error) {
  std::vector<ServerAddress> addresses;
  // An empty entry, as after a trailing comma, is parsed as well and makes the list fail.
  while (true) {
    const std::size_t comma = urls.find(',');
    std::optional<ServerAddress> address = ParseServerAddress(urls.substr(0, comma), error);
    if (!address) return std::nullopt;
    addresses.push_back(std::move(*address));
    if (comma == std::string_view::npos) return addresses;
    urls.remove_prefix(comma + 1);
  }
}

}  // namespace vesk::net
