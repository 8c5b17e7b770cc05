// The plain HTTP routes on the protocol's port.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "tests/server/server_fixture.h"

namespace vesk::testing {
namespace {

using HttpTest = ServerFixture;

// The samples of a Prometheus text, by name with labels.
std::map<std::string, double> Samples(const std::string& text) {
  // Splits each sample at its last space, as a label's value may hold spaces too. A line such as
  // a{le="1"} 2 becomes the key a{le="1"} with the number 2.
  std::map<std::string, double> samples;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.rfind(' ');
    samples[line.substr(0, space)] = std::stod(line.substr(space + 1));
  }
  return samples;
}

TEST_F(HttpTest, HealthAndMetricsAnswerOnTheProtocolsPortAndAnythingElseIsNotFound) {
  StartServer();
  const HttpResult health = HttpGet(Port(), "/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok");
  // Two of these only begin like a real route, so a match by prefix would show.
  for (const char* target : {"/", "/healthz/x", "/metricsx", "/../etc/passwd"}) {
    EXPECT_EQ(HttpGet(Port(), target).status, 404) << target;
  }

  Device mira = SignUp("mira@example.com");
  for (const char* room : {"gameRooms/11111111", "gameRooms/22222222"}) {
    ASSERT_TRUE(Succeeded(mira->Ask({{"op", "write"}, {"path", room}, {"value", {{"a", 1}}}})));
  }
  // A refused write counts in the total as well: two rooms taken and this one refused make 3
  // writes, 1 refused and 2 latencies.
  EXPECT_EQ(mira->Ask({{"op", "write"}, {"path", "shareText"}, {"value", "x"}})["ok"], false);
  // Held open until the metrics are read: with mira's it makes the 2 connections expected.
  const std::unique_ptr<TestClient> idle = Welcomed();

  const HttpResult metrics = HttpGet(Port(), "/metrics");
  ASSERT_EQ(metrics.status, 200);
  // Looking up a name that is not there gives 0, which each of the checks below would fail.
  std::map<std::string, double> samples = Samples(metrics.body);
  EXPECT_EQ(samples["vesk_connections"], 2);
  EXPECT_EQ(samples["vesk_rooms"], 2);
  EXPECT_EQ(samples["vesk_writes_total"], 3);
  EXPECT_EQ(samples["vesk_refused_writes_total"], 1);
  EXPECT_EQ(samples["vesk_notification_latency_seconds_count"], 2) << "the writes that were taken";
  EXPECT_EQ(samples["vesk_notification_latency_seconds_bucket{le=\"+Inf\"}"], 2);
  EXPECT_GT(samples["vesk_notification_latency_seconds_sum"], 0);
  EXPECT_NE(metrics.body.find("# TYPE vesk_notification_latency_seconds histogram"),
            std::string::npos);
}

}  // namespace
}  // namespace vesk::testing
