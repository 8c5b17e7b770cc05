/*
 * Reads stored JSON values as plain text or as a 32-bit integer; the integer goes by way of the
 * text, so the number 7 and the text "7" both read 7.
 */
#include "records/snapshot_values.h"

#include <cctype>
#include <charconv>
#include <string_view>

namespace vesk {

std::string TextOf(const nlohmann::ordered_json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return SafeDump(value);
}

std::int32_t IntegerOf(const nlohmann::ordered_json& value) {
  const std::string text = TextOf(value);
  std::string_view digits = text;
  auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!digits.empty() && isSpace(digits.front())) digits.remove_prefix(1);
  while (!digits.empty() && isSpace(digits.back())) digits.remove_suffix(1);
  // from_chars takes a minus but not a plus.
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
  std::int32_t number = 0;
  const char* end = digits.data() + digits.size();
  const auto result = std::from_chars(digits.data(), end, number);
  // Stopping short of the end counts as failure: "7 8" parses 7, stops at the space and gives 0.
  // An empty text and a value past 32 bits give 0 too.
  if (result.ec != std::errc() || result.ptr != end) return 0;
  return number;
}

std::string SafeDump(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vesk
