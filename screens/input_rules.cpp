#include "screens/input_rules.h"

#include <regex>

namespace vesk {

bool ValidateEmail(std::string_view text) {
  if (text.empty() || text.size() > kMaxEmailLength) return false;
  // Built once and only read afterwards, so every device may share it.
  static const std::regex kEmail(
      R"re(^(([^<>()\[\]\.,;:\s@"]+(\.[^<>()\[\]\.,;:\s@"]+)*)|(".+"))@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,}))$)re",
      std::regex::ECMAScript);
  return std::regex_search(text.begin(), text.end(), kEmail);
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // continuation bytes belong to their lead
    units += byte >= 0xF0 && byte <= 0xF4 ? 2 : 1;
  }
  return units;
}

}  // namespace vesk
