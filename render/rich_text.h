#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "render/picture.h"

namespace vesk::render {

// A piece of text in one colour.
struct TextRun {
  std::u32string text;
  Rgba colour;
};

// Splits a label into runs by its colour tags: "<color=#rrggbb>" or
// "<color=#rrggbbaa>" up to "</color>", nested. Text outside every tag takes
// the base colour. A tag that is not well formed is shown as it is written.
// Broken UTF-8 shows as U+FFFD.
std::vector<TextRun> ParseRichText(std::string_view utf8, Rgba base);

// The code points of a UTF-8 text, broken bytes as U+FFFD.
std::u32string DecodeUtf8(std::string_view utf8);

}  // namespace vesk::render
