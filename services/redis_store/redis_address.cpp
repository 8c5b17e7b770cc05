#include "services/redis_store/redis_address.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>

namespace vesk::services::redis_store {

std::optional<RedisAddress> ParseRedisAddress(std::string_view url, std::string& error) {
  constexpr std::string_view kScheme = "redis://";
  if (!url.starts_with(kScheme)) {
    error = "a Redis store is named redis://HOST:PORT";
    return std::nullopt;
  }
  std::string_view rest = url.substr(kScheme.size());
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  RedisAddress address;
  // "cache:7000" splits into cache and 7000. Without a colon, substr takes the whole rest as host
  // and the port keeps its default.
  const std::size_t colon = rest.rfind(':');
  std::string_view host = rest.substr(0, colon);
  if (colon != std::string_view::npos) {
    const std::string_view port = rest.substr(colon + 1);
    unsigned value = 0;
    const auto [end, problem] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first non-digit, so the end check is what refuses "6379x"; an empty
    // port fails as a parse error. Reading into an unsigned lets 65536 be caught here before the
    // cast would wrap it to 0.
    if (problem != std::errc() || end != port.data() + port.size() || value == 0 ||
        value > 65535) {
      error = "the port of \"" + std::string(url) + "\" is not a port number";
      return std::nullopt;
    }
    address.port = static_cast<std::uint16_t>(value);
  }
  if (host.empty() || host.find_first_of("/@?#") != std::string_view::npos) {
    error = "\"" + std::string(url) + "\" names no host";
    return std::nullopt;
  }
  address.host = std::string(host);
  return address;
}

std::string RedisUrl(const RedisAddress& address) {
  return "redis://" + address.host + ":" + std::to_string(address.port);
}

int OpenRedisSocket(const RedisAddress& address) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) !=
      0) {
    return -1;
  }
  int fd = -1;
  // Tries the resolved addresses in order until one connects. A failed connect must close its
  // socket and reset fd to -1, or the descriptor would leak and the loop would end with an
  // unconnected socket.
  for (addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
    fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd >= 0) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  return fd;
}

}  // namespace vesk::services::redis_store
