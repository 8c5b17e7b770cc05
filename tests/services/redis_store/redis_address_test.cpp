/*
 * Runs ParseRedisAddress over a table of URLs and checks the host and port it returns or, where
 * the row's host is null, that it returns nothing and fills in the error.
 */
#include <gtest/gtest.h>

#include "services/redis_store/redis_address.h"

namespace vesk::services::redis_store {
namespace {

TEST(RedisAddressTest, ReadsHostAndPortAndRefusesWhatIsNoRedisUrl) {
  struct Case {
    const char* url;
    const char* host;  // null: refused
    int port;
  };
  // A missing port becomes 6379. Port 0 is refused, as are 70000, which is past the highest port
  // 65535, and 12x, where a letter follows the digits.
  const Case cases[] = {
      {"redis://127.0.0.1:6380", "127.0.0.1", 6380},
      {"redis://cache.local", "cache.local", 6379},
      {"redis://cache.local:7000/", "cache.local", 7000},
      {"redis://:6379", nullptr, 0},
      {"redis://host:0", nullptr, 0},
      {"redis://host:70000", nullptr, 0},
      {"redis://host:12x", nullptr, 0},
      {"redis://user@host:1", nullptr, 0},
      {"http://host:6379", nullptr, 0},
      {"", nullptr, 0},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<RedisAddress> address = ParseRedisAddress(c.url, error);
    if (c.host == nullptr) {
      EXPECT_FALSE(address) << c.url;
      EXPECT_FALSE(error.empty()) << c.url;
      continue;
    }
    ASSERT_TRUE(address) << c.url << ": " << error;
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
  }
}

}  // namespace
}  // namespace vesk::services::redis_store
