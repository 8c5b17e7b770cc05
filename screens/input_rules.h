#pragma once

#include <cstddef>
#include <string_view>

namespace vesk {

// The e-mail rule of the login and registration forms: the whole text is one
// address, a local part (dot-separated runs, or anything in double quotes),
// an at sign, then a bracketed IPv4-style address or dot-separated labels
// ending in at least two letters. Texts longer than kMaxEmailLength fail
// without being matched.
bool ValidateEmail(std::string_view text);

// No deliverable address is longer; it also keeps the matcher, which recurses
// once per character, far from the end of the stack.
inline constexpr std::size_t kMaxEmailLength = 254;

// Length in 16-bit text units, the unit the form rules count in: a character
// beyond the basic plane counts twice.
std::size_t Utf16Length(std::string_view utf8);

// The length rules of the forms.
inline bool PasswordRule(std::string_view text) {
  return Utf16Length(text) > 6;
}
inline bool NicknameRule(std::string_view text) {
  return Utf16Length(text) > 2;
}
// Only the length counts; whether the code is digits is the backend's check.
inline bool RoomCodeRule(std::string_view text) {
  return Utf16Length(text) == 8;
}

}  // namespace vesk
