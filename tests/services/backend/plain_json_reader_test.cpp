/*
 * Runs PlainJsonReader and nlohmann's SAX parser over the same text and holds the first to the
 * second. CompareWithNlohmann gives each parser an event log of its own and returns the reader's
 * outcome, which the tests then pin down. An Unsure outcome skips the comparison, so a test must
 * also state the outcome it expects; otherwise a reader that gave up on every text would pass.
 */
#include "services/backend/plain_json_reader.h"
#include "tests/services/backend/json_event_log.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk::services::backend {
namespace {

using Json = nlohmann::ordered_json;

// The reader must either hand exactly nlohmann's events and outcome, or
// leave the text to nlohmann.
PlainJsonReader::Outcome CompareWithNlohmann(const std::string& text,
                                             const std::string& refuseKey = "\x01") {
  JsonEventLog plain;
  // The default key, a lone \x01 byte, is in none of the texts below, so nothing is refused unless
  // a test names a key.
  plain.refuseKey = refuseKey;
  const PlainJsonReader::Outcome outcome = PlainJsonReader::Read(text, plain);
  JsonEventLog reference;
  reference.refuseKey = refuseKey;
  const bool parsed = Json::sax_parse(text, &reference);
  if (outcome != PlainJsonReader::Outcome::Unsure) {
    // Read must go with a parse that succeeded and Refused with one that failed, since sax_parse
    // returns false once its handler does.
    EXPECT_EQ(parsed, outcome == PlainJsonReader::Outcome::Read);
    EXPECT_EQ(plain.events, reference.events);
  }
  return outcome;
}

TEST(PlainJsonReaderTest, HandsTheSameEventsAsNlohmannForPlainText) {
  // The two long integers are the ends of the 64-bit ranges, 2^64-1 and -2^63; the next test has
  // the numbers one past each.
  const char* const texts[] = {
      R"([{"Id":0,"CardId":7,"Action":"PlayCard","Infos":"seat:0","InProgress":false}])",
      R"( { "a" : [ 1 , -2 , 3.5 , -0 , 1e3 , 2E-2 , true , null , "" ] , "b" : { } } )",
      R"({"esc":"q\" b\\ s\/ \b\f\n\r\t end","a":{"a":{"a":[[],[{}]]}}})",
      R"("just a string")",
      "18446744073709551615",
      "-9223372036854775808",
      "0",
      "[]"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CompareWithNlohmann(text), PlainJsonReader::Outcome::Read);
  }
}

TEST(PlainJsonReaderTest, LeavesAnythingElseToNlohmann) {
  const char* const texts[] = {"",
                               "{",
                               "[1,]",
                               "{\"a\":1,}",
                               "01",
                               "-",
                               "1.",
                               "1e",
                               "tru",
                               "nul",
                               "[1 2]",
                               "{\"a\" 1}",
                               "{a:1}",
                               "1 2",
                               "\"\\u00e9\"",
                               "\"\xc3\xa9\"",
                               "\"a\tb\"",
                               "\"\\x\"",
                               "18446744073709551616",
                               "-9223372036854775809",
                               "1e999",
                               "\xef\xbb\xbf{}"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CompareWithNlohmann(text), PlainJsonReader::Outcome::Unsure);
  }
}

TEST(PlainJsonReaderTest, StopsWhereTheHandlerRefusesLikeNlohmann) {
  EXPECT_EQ(CompareWithNlohmann(R"({"a":1,"bad":2,"c":3})", "bad"),
            PlainJsonReader::Outcome::Refused);
  // A syntax fault past the refusal is never reached, by either parser.
  EXPECT_EQ(CompareWithNlohmann(R"({"a":[1],"bad":2,,,)", "bad"),
            PlainJsonReader::Outcome::Refused);
}

}  // namespace
}  // namespace vesk::services::backend
