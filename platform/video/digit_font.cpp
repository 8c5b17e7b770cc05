/*
 * Looks up single pixels of a built-in digit bitmap; callers scale and place them.
 */
#include "platform/video/digit_font.h"

#include <cstdint>

namespace vesk::video_client {
namespace {

// One row per byte, the leftmost column in bit 4.
constexpr std::uint8_t kGlyphs[10][kGlyphHeight] = {
    {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110},  // 0
    {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110},  // 1
    {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111},  // 2
    {0b11110, 0b00001, 0b00001, 0b01110, 0b00001, 0b00001, 0b11110},  // 3
    {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010},  // 4
    {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110},  // 5
    {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110},  // 6
    {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000},  // 7
    {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110},  // 8
    {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100},  // 9
};

}  // namespace

bool DigitPixel(int digit, int x, int y) {
  if (digit < 0 || digit > 9 || x < 0 || x >= kGlyphWidth || y < 0 || y >= kGlyphHeight) {
    return false;
  }
  // The range check above protects both table indexes. Column 0 is the highest of the five bits,
  // hence the reversed shift: for digit 1, row 1 (0b01100), column 1 shifts by 3 and gives 1,
  // while column 3 shifts by 1 and gives 0.
  return (kGlyphs[digit][y] >> (kGlyphWidth - 1 - x)) & 1;
}

}  // namespace vesk::video_client
