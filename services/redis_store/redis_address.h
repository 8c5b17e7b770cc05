#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::services::redis_store {

// Where a Redis listens: redis://HOST[:PORT] (6379 when none is given).
struct RedisAddress {
  std::string host;
  std::uint16_t port = 6379;
};

// The address of a redis:// URL; none with why for anything else.
std::optional<RedisAddress> ParseRedisAddress(std::string_view url, std::string& error);
std::string RedisUrl(const RedisAddress& address);
// A connected socket (no delay on small writes), or -1.
int OpenRedisSocket(const RedisAddress& address);

}  // namespace vesk::services::redis_store
