/*
 * Checks how ParseRichText cuts a label into runs of one colour each, by running a table of labels
 * and comparing the printed form of the runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/rich_text.h"

namespace vesk::render {
namespace {

// The alpha of 200 is told apart from full opacity: a six-digit tag keeps it, while the
// eight-digit #00FF0080 replaces it with 0x80, which is 128.
constexpr Rgba kBase{10, 20, 30, 200};

struct Case {
  std::string label;
  std::vector<TextRun> runs;
};

// Puts colour and text of each run in brackets, such as [255,0,0,200:1.], so a wrong split shows
// as well as a wrong colour, and a failure prints readably.
std::string Show(const std::vector<TextRun>& runs) {
  std::string out;
  for (const TextRun& run : runs) {
    out += "[" + std::to_string(run.colour.r) + "," + std::to_string(run.colour.g) + "," +
           std::to_string(run.colour.b) + "," + std::to_string(run.colour.a) + ":";
    for (char32_t c : run.text) out += c < 0x80 ? static_cast<char>(c) : '?';
    out += "]";
  }
  return out;
}

TEST(RichText, SplitsALabelByItsColourTags) {
  const std::vector<Case> cases = {
      {"plain", {{U"plain", kBase}}},
      {"", {}},
      {"<color=#ff0000>1.</color> Ana 40", {{U"1.", {255, 0, 0, 200}}, {U" Ana 40", kBase}}},
      {"<color=#00FF0080>half</color>", {{U"half", {0, 255, 0, 128}}}},
      {"a<color=#0000ff>b<color=#ffffff>c</color>d</color>e",
       {{U"a", kBase},
        {U"b", {0, 0, 255, 200}},
        {U"c", {255, 255, 255, 200}},
        {U"d", {0, 0, 255, 200}},
        {U"e", kBase}}},
      // An unclosed tag colours the rest; a stray close and broken tags are text.
      {"<color=#112233>rest", {{U"rest", {17, 34, 51, 200}}}},
      {"x</color>", {{U"x</color>", kBase}}},
      {"<color=red>x", {{U"<color=red>x", kBase}}},
      {"<color=#12345>x", {{U"<color=#12345>x", kBase}}},
      {"<color=#gg0000>x", {{U"<color=#gg0000>x", kBase}}},
      {"<color=#ff0000", {{U"<color=#ff0000", kBase}}},
      {"caf\xC3\xA9 \xFF!", {{U"caf\u00E9 \uFFFD!", kBase}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(ParseRichText(c.label, kBase)), Show(c.runs)) << c.label;
  }
}

}  // namespace
}  // namespace vesk::render
