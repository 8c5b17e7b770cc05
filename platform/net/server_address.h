#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::net {

// Where a vesk-server listens: ws://HOST:PORT[/PATH] or wss://HOST:PORT[/PATH].
struct ServerAddress {
  bool tls = false;
  std::string host;
  std::string port;
  std::string target = "/";

  std::string Url() const;
};

// The address in url, or nothing with error saying what is wrong with it.
std::optional<ServerAddress> ParseServerAddress(std::string_view url, std::string& error);
// A comma-separated list of them: the nodes of one backend, in the order to
// try them.
std::optional<std::vector<ServerAddress>> ParseServerAddresses(std::string_view urls,
                                                               std::string& error);

}  // namespace vesk::net
