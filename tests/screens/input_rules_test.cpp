/*
 * Checks the rules that forms apply to typed text and the wording of failures shown to the user.
 * The functions are called directly, without a phone or a screen. The log's sink is replaced by a
 * list, so the exact line that would be written can be compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "screens/failure_messages.h"
#include "screens/input_rules.h"

namespace vesk {
namespace {

TEST(EmailRuleTest, AcceptsWhatTheFormsAccept) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"mira@vesk.io", true},
      {"mira@vesk.i", false},  // the last label needs two letters
      {"mira@my-host.example.com", true},
      {"mira@my_host.example.com", false},
      {"mira@[192.168.0.1]", true},
      {"mira@[999.300.256.1]", true},  // groups are not checked against 255
      {"mira@[1.2.3]", false},
      {"mira vesk@example.com", false},
      {"\"mira vesk\"@example.com", true},
      {"mira..vesk@example.com", false},
      {".mira@example.com", false},
      {"mira.@example.com", false},
      {"Mira.Vesk@Example.COM", true},
      {"", false},
      {"mira@example.com ", false},  // the whole text must match
      {"mira@example", false},
      {"mira", false},
  };
  // The text is printed in quotes so that a trailing space or an empty text is visible in a
  // failure.
  for (const Case& c : cases) EXPECT_EQ(ValidateEmail(c.text), c.valid) << '"' << c.text << '"';
}

TEST(EmailRuleTest, OverlongTextsFailWithoutBeingMatched) {
  // "@example.com" has 12 characters, so this address is exactly kMaxEmailLength long and still
  // passes. One more letter in front makes it fail.
  const std::string longest = std::string(kMaxEmailLength - 12, 'm') + "@example.com";
  EXPECT_TRUE(ValidateEmail(longest));
  EXPECT_FALSE(ValidateEmail("m" + longest));
  // Matching this would run the matcher off the end of the stack.
  EXPECT_FALSE(ValidateEmail(std::string(200000, 'm') + "@example.com"));
}

TEST(FormRulesTest, LengthsCountSixteenBitUnits) {
  EXPECT_EQ(Utf16Length("abc"), 3u);
  // Five bytes but three units: each accented letter takes two bytes in UTF-8 and one unit in
  // UTF-16.
  EXPECT_EQ(Utf16Length("\xC3\xA9t\xC3\xA9"), 3u);  // "été"
  // The literal is split because "a" is also a hex digit and would otherwise be read as part of
  // the last escape.
  EXPECT_EQ(Utf16Length("\xF0\x9F\x98\x80"
                        "a"),
            3u);  // an emoji is two units
}

TEST(FailureReportTest, LogsTheFullTextWithoutThePasswordAndPicksTheRow) {
  // The order of the rows decides, not the order in the text: the failure below names the second
  // fragment first, yet the first row wins.
  static constexpr FailureRow kTable[] = {
      {"first fragment", "first message"},
      {"second fragment", "second message"},
      {"", "any other"},
  };
  engine::Log log("phone");
  std::vector<std::string> lines;
  log.SetSink([&](const engine::LogLine& line) { lines.push_back(line.text); });

  // The password stands here twice in a row, so replacing only its first occurrence would be
  // noticed.
  const Failure failure{"second fragment, then first fragment, for hunter2hunter2"};
  EXPECT_EQ(ReportFailure(log, "Login", failure, kTable, "hunter2"), "first message");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "Login failed: vesk::Failure: second fragment, then first fragment, for "
            "<password><password>");
  // Fragments are matched with their case, so "First Fragment" misses the first row and falls
  // through to the last.
  EXPECT_EQ(ReportFailure(log, "Login", Failure{"Case Matters: First Fragment"}, kTable),
            "any other");
}

}  // namespace
}  // namespace vesk
