#include "services/redis_store/redis_address.h"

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
  const std::size_t colon = rest.rfind(':');
  std::string_view host = rest.substr(0, colon);
  if (colon != std::string_view::npos) {
    const std::string_view port = rest.substr(colon + 1);
    unsigned value = 0;
    const auto [end, problem] = std::from_chars(port.data(), port.data() + port.size(), value);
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

}  // namespace vesk::services::redis_store
