// Hostile or broken messages: each closes its own connection with the code
// and reason the protocol gives, changes nothing, and leaves the server and
// its other connections as they were.
#include <gtest/gtest.h>

#include <string>

#include "tests/server/server_fixture.h"

namespace vesk::testing {
namespace {

class FaultsTest : public ServerFixture {
 protected:
  // The server is up before a test's body runs, so a test can connect or sign up on its first
  // line.
  FaultsTest() { StartServer(); }
};

// Wraps the text in that many arrays. Nested(70, "1") gives 70 brackets on each side, and the
// request object around them adds one more level, which is well past the 64 allowed. The depth
// must not be negative, as it becomes a string length.
std::string Nested(int depth, const std::string& inside) {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

TEST_F(FaultsTest, EachFaultClosesItsConnectionAloneAndChangesNothing) {
  Device bystander = SignUp("bystander@example.com");
  // The subscription is made before the first fault, so every later notification can be counted
  // from 1.
  const Json subscribed = bystander->Ask({{"op", "subscribe"}, {"path", "watched"}});
  ASSERT_TRUE(Succeeded(subscribed));
  // Left open after "value": each case adds its own value and closing brace, and leaving the brace
  // out is what makes one of them broken JSON. All the faulty writes aim at the same path, so one
  // read at the end covers them.
  const std::string write = R"({"id":1,"op":"write","path":"victim","value":)";

  struct Case {
    const char* name;
    bool hello;         // sends its hello first
    std::string frame;  // text; "binary:" for a binary frame
    int code;
    std::string reason;
    std::string error;  // sent before the close, for a bad hello
  };
  // The oversized text holds 262144 letters, which is the whole cap, so the rest of the request
  // around them takes it over. The bytes ff and fe can occur nowhere in UTF-8.
  const Case cases[] = {
      {"a hello of another version", false, R"({"hello":"vesk","version":2})", 1002,
       "no hello of protocol version 1",
       "This server speaks protocol version 1; the client spoke 2."},
      {"a request before the hello", false, write + "1}", 1002, "no hello of protocol version 1",
       "This server speaks protocol version 1; the client sent no hello."},
      {"a message over the size cap", true, write + "\"" + std::string(256 * 1024, 'x') + "\"}",
       1009, "a message over 262144 bytes", ""},
      {"text that is not JSON", true, write + "1", 1008, "a message that is not JSON", ""},
      {"JSON that is not an object", true, "[" + write + "1}]", 1008,
       "a message that is not a JSON object", ""},
      {"JSON nested too deep", true, write + Nested(70, "1") + "}", 1008,
       "a message nested deeper than 64", ""},
      {"a request without an id", true, R"({"op":"write","path":"victim","value":1})", 1008,
       "a request without a positive integer id", ""},
      {"an id of 0", true, R"({"id":0,"op":"write","path":"victim","value":1})", 1008,
       "a request without a positive integer id", ""},
      {"a negative id", true, R"({"id":-4,"op":"write","path":"victim","value":1})", 1008,
       "a request without a positive integer id", ""},
      {"an id that is not whole", true, R"({"id":1.5,"op":"write","path":"victim","value":1})",
       1008, "a request without a positive integer id", ""},
      {"an id as text", true, R"({"id":"1","op":"write","path":"victim","value":1})", 1008,
       "a request without a positive integer id", ""},
      {"a binary frame", true, "binary:" + write + "1}", 1008,
       "a binary message; messages are JSON text", ""},
      {"text that is not UTF-8", true, write + "\"\xff\xfe\"}", 1007, "", ""},
  };
  // Goes up by one for each case, so a lost notification or one too many shows at the next check.
  std::uint64_t seq = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case about the hello needs a bare connection, since its frame stands where the hello would
    // be.
    std::unique_ptr<TestClient> hostile = c.hello ? Welcomed() : Connect();
    ASSERT_TRUE(hostile);
    // A search that may only match at position 0 is a test of the prefix, whose 7 characters are
    // then cut off before sending.
    if (c.frame.rfind("binary:", 0) == 0) {
      hostile->SendBinary(c.frame.substr(7));
    } else {
      hostile->SendText(c.frame);
    }
    if (!c.error.empty()) {
      // The refusal is read as the next message and compared whole, so an extra field in it would
      // fail too.
      const std::optional<Json> refusal = hostile->Next();
      ASSERT_TRUE(refusal);
      EXPECT_EQ(*refusal, Json({{"error", c.error}}));
    }
    const TestClient::Closed closed = hostile->WaitForClose();
    EXPECT_EQ(closed.code, c.code);
    EXPECT_EQ(closed.reason, c.reason);

    // The bystander's connection and subscription go on as before.
    ASSERT_TRUE(
        Succeeded(bystander->Ask({{"op", "write"}, {"path", "watched"}, {"value", c.name}})));
    const std::optional<Json> notification = bystander->NextPush();
    ASSERT_TRUE(notification);
    EXPECT_EQ((*notification)["seq"], ++seq);
    EXPECT_EQ((*notification)["value"], c.name);
  }
  const Json victim = bystander->Ask({{"op", "read"}, {"path", "victim"}});
  ASSERT_TRUE(Succeeded(victim));
  EXPECT_EQ(victim["exists"], false) << "no refused message wrote anything";
}

// If the brackets in the text counted, 100 of them would break the limit of 64. The escaped quote
// between the two runs checks that it is not taken for the end of the text, which would leave the
// braces after it looking like nesting.
TEST_F(FaultsTest, BracketsInsideTextAreNoNesting) {
  Device mira = SignUp("mira@example.com");
  const std::string brackets = std::string(100, '[') + "\\\"" + std::string(100, '{');
  // Sent raw so that the escape reaches the server exactly as written, which is why the test picks
  // the id 50 itself.
  mira->SendText(R"({"id":50,"op":"write","path":"text","value":")" + brackets + "\"}");
  EXPECT_TRUE(Succeeded(mira->AnswerTo(50)));
  const Json read = mira->Ask({{"op", "read"}, {"path", "text"}});
  EXPECT_EQ(read["value"], std::string(100, '[') + "\"" + std::string(100, '{'));
}

}  // namespace
}  // namespace vesk::testing
