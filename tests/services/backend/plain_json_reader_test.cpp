#include "services/backend/plain_json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vesk::services::backend {
namespace {

using Json = nlohmann::ordered_json;

// Writes down every event it is handed; refuses the key refuseKey.
struct EventLog {
  std::vector<std::string> events;
  std::string refuseKey = "\x01";

  bool Note(std::string event) {
    events.push_back(std::move(event));
    return true;
  }
  bool null() { return Note("null"); }
  bool boolean(bool value) { return Note(value ? "true" : "false"); }
  bool number_integer(Json::number_integer_t value) { return Note("i" + std::to_string(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return Note("u" + std::to_string(value)); }
  bool number_float(Json::number_float_t value, const std::string&) {
    return Note("f" + Json(value).dump());
  }
  bool string(std::string& value) { return Note("s" + value); }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return Note("{"); }
  bool key(std::string& key) { return key != refuseKey && Note("k" + key); }
  bool end_object() { return Note("}"); }
  bool start_array(std::size_t) { return Note("["); }
  bool end_array() { return Note("]"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }
};

// The reader must either hand exactly nlohmann's events and outcome, or
// leave the text to nlohmann.
PlainJsonReader::Outcome CompareWithNlohmann(const std::string& text,
                                             const std::string& refuseKey = "\x01") {
  EventLog plain;
  plain.refuseKey = refuseKey;
  const PlainJsonReader::Outcome outcome = PlainJsonReader::Read(text, plain);
  EventLog reference;
  reference.refuseKey = refuseKey;
  const bool parsed = Json::sax_parse(text, &reference);
  if (outcome != PlainJsonReader::Outcome::Unsure) {
    EXPECT_EQ(parsed, outcome == PlainJsonReader::Outcome::Read);
    EXPECT_EQ(plain.events, reference.events);
  }
  return outcome;
}

TEST(PlainJsonReaderTest, HandsTheSameEventsAsNlohmannForPlainText) {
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
