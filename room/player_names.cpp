#include "room/player_names.h"

namespace vesk {

namespace {

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string ShownName(std::string_view name) {
  std::string shown;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '<' || c == '>' || c == '\n' || c == '\r') continue;
    if (!IsContinuationByte(c) && ++characters > kShownNameLength) {
      // The stored text is valid UTF-8, so a character starts here.
      return shown + "\xE2\x80\xA6";
    }
    shown += c;
  }
  return shown;
}

}  // namespace vesk
