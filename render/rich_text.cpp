/*
 * Turns UTF-8 text into code points and coloured runs. Both entry points eat the text from the
 * front through one decoder, which takes at least one byte per call, so their loops end on broken
 * input too. The run splitter keeps a stack of colours with the base at the bottom; a well-formed
 * opening tag pushes a colour and its closing tag pops it.
 */
#include "render/rich_text.h"

#include <optional>

namespace vesk::render {
namespace {

// One code point from the front of s; advances s.
char32_t NextCodepoint(std::string_view& s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  // Length 0 marks a byte that can't lead a sequence, and a length past the end a cut-off one;
  // dropping one byte lets the next call pick up right behind it.
  if (length == 0 || length > s.size()) {
    s.remove_prefix(1);
    return U'\uFFFD';
  }
  // The mask keeps the lead's payload bits: 0xE2 gives length 3, mask 0x0F and 2.
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      s.remove_prefix(i);
      return U'\uFFFD';
    }
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  s.remove_prefix(length);
  return cp;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#rrggbb" or "#rrggbbaa"; without alpha the base colour's alpha stays.
std::optional<Rgba> ParseHexColour(std::string_view hex, std::uint8_t baseAlpha) {
  if (hex.empty() || hex[0] != '#' || (hex.size() != 7 && hex.size() != 9)) return std::nullopt;
  std::uint8_t channels[4] = {0, 0, 0, baseAlpha};
  for (std::size_t i = 1, c = 0; i < hex.size(); i += 2, ++c) {
    const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    channels[c] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return Rgba{channels[0], channels[1], channels[2], channels[3]};
}

}  // namespace

std::u32string DecodeUtf8(std::string_view utf8) {
  std::u32string text;
  while (!utf8.empty()) text.push_back(NextCodepoint(utf8));
  return text;
}

std::vector<TextRun> ParseRichText(std::string_view utf8, Rgba base) {
  std::vector<TextRun> runs;
  std::vector<Rgba> stack{base};
  const auto append = [&](char32_t cp) {
    // A run starts at a character whose colour differs, so empty tags leave no run and equal
    // neighbours merge.
    if (runs.empty() || !(runs.back().colour == stack.back())) runs.push_back({{}, stack.back()});
    runs.back().text.push_back(cp);
  };
  constexpr std::string_view kOpen = "<color=", kClose = "</color>";
  while (!utf8.empty()) {
    // The base stays on the stack, so a closing tag without an opener falls through as plain text.
    if (utf8.starts_with(kClose) && stack.size() > 1) {
      stack.pop_back();
      utf8.remove_prefix(kClose.size());
      continue;
    }
    if (utf8.starts_with(kOpen)) {
      const std::size_t end = utf8.find('>');
      if (end != std::string_view::npos) {
        if (auto colour = ParseHexColour(utf8.substr(kOpen.size(), end - kOpen.size()), base.a)) {
          stack.push_back(*colour);
          utf8.remove_prefix(end + 1);
          continue;
        }
      }
    }
    append(NextCodepoint(utf8));
  }
  return runs;
}

}  // namespace vesk::render
