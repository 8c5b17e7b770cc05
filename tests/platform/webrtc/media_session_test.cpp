// What a media session says when its Janus cannot be had: the reason, soon,
// and nothing blocks meanwhile. The way through a real Janus is tested
// across processes (tests/media).
#include "platform/webrtc/media_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/webrtc/janus_link.h"

namespace vesk::webrtc {
namespace {

using namespace std::chrono_literals;

// Polls every 10 ms and returns as soon as a problem is there. After the timeout it returns
// whatever Problem says then, which may be empty, so the caller's comparison does the failing.
std::string ProblemWithin(MediaSession& session, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (session.Problem().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  return session.Problem();
}

TEST(MediaSessionTest, AJanusThatCannotBeHadIsToldWithItsReason) {
  struct Case {
    std::string url;
    std::string says;
  };
  // One address to which no connection is expected, one with the wrong scheme, and one that is no
  // URL, for which just the prefix is fixed.
  for (const Case& c : {Case{"ws://127.0.0.1:1", "Janus: cannot connect to ws://127.0.0.1:1"},
                        Case{"wss://127.0.0.1:8989", "Janus: only ws:// reaches Janus"},
                        Case{"janus", "Janus: "}}) {
    SCOPED_TRACE(c.url);
    const auto started = std::chrono::steady_clock::now();
    MediaSession session({c.url, "", {}}, "12345678", 41);
    // This bounds the constructor alone; the reason may take up to five seconds to arrive.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms) << "the start waits for nothing";
    // Searching backwards from position 0 can match only at the start, so 0 means that the problem
    // begins with the expected words. An empty problem gives npos and fails.
    EXPECT_EQ(ProblemWithin(session, 5s).rfind(c.says, 0), 0u) << session.Problem();
    // Pictures go nowhere and none comes; nothing fails louder.
    EXPECT_TRUE(session.WantsPicture());
    // A full-size picture, 240 * 320 * 4 = 307200 bytes, so its size is no reason for the count to
    // stay 0.
    session.Publish({240, 320, std::make_shared<const std::vector<std::uint8_t>>(240 * 320 * 4)});
    EXPECT_FALSE(session.LatestFrame(42));
    EXPECT_EQ(session.Count().published, 0u);
  }
}

TEST(JanusMessagesTest, FieldsOfTheWrongTypeReadAsNothing) {
  // Each field has a near miss: a number for a text, digits in quotes for a number, and a negative
  // id. The plugin's error is a number without a reason text, yet it must still count as a
  // refusal, told in general words.
  const auto message = nlohmann::json::parse(
      R"({"janus": 5, "sender": "7", "data": {"id": -3}, "plugindata": {"data": {"error": 1}}})");
  EXPECT_EQ(TextOf(message, "janus"), "");
  EXPECT_EQ(NumberOf(message, "sender"), 0u);
  EXPECT_EQ(NumberOf(message["data"], "id"), 0u);
  EXPECT_EQ(NumberOf(nlohmann::json::array(), "id"), 0u);
  EXPECT_EQ(JanusError(message), "the plugin refused");
  EXPECT_EQ(JanusError(nlohmann::json::parse(R"({"janus": "error", "error": {"reason": 3}})")),
            "Janus refused the request");
  // An empty text is how JanusError says that there is no error.
  EXPECT_EQ(JanusError(nlohmann::json::parse(R"({"janus": "success", "data": {"id": 9}})")), "");
}

}  // namespace
}  // namespace vesk::webrtc
