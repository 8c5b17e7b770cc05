#pragma once

namespace vesk::video_client {

// A 5 x 7 bitmap font of the ten digits, for pictures that show a number.
inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;

// Whether the glyph of digit (0..9) is inked at column x, row y (from the
// top). Outside the glyph or for another digit: false.
bool DigitPixel(int digit, int x, int y);

}  // namespace vesk::video_client
