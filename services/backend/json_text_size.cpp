/*
 * Measures JSON text by walking a value and adding lengths, without building the text.
 * JsonTextSize recurses through objects and arrays and leaves the rest to ScalarTextSize, which
 * counts the digits of integers with Digits and formats floats into a local buffer.
 */
#include "services/backend/json_text_size.h"

#include <charconv>

namespace vesk::services::backend {

namespace {

// Divides instead of negating, so the lowest negative integer works too; 0 has one digit. The sign
// is the caller's to add: -120 gives 3 here and 4 in ScalarTextSize.
template <class Int>
std::size_t Digits(Int value) {
  std::size_t digits = 1;
  while (value / 10 != 0) {
    value /= 10;
    ++digits;
  }
  return digits;
}

}  // namespace

std::size_t MemberTextSize(std::string_view key) {
  return key.size() + 4;  // two quotes, the colon and a comma
}

std::size_t ScalarTextSize(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return value.get_ref<const Json::string_t&>().size() + 2;
    case Json::value_t::boolean:
      return value.get_ref<const Json::boolean_t&>() ? 4 : 5;
    case Json::value_t::number_integer: {
      const Json::number_integer_t number = value.get_ref<const Json::number_integer_t&>();
      return Digits(number) + (number < 0 ? 1 : 0);
    }
    case Json::value_t::number_unsigned:
      return Digits(value.get_ref<const Json::number_unsigned_t&>());
    case Json::value_t::number_float: {
      char text[32];
      const auto [end, error] =
          std::to_chars(text, text + sizeof text, value.get_ref<const Json::number_float_t&>());
      return error == std::errc() ? static_cast<std::size_t>(end - text) : sizeof text;
    }
    default:
      return 0;
  }
}

// The comma counted for the last member or item stands for the closing bracket: {"a":12} is 1 + 5
// + 2 = 8 and [1,20] is 1 + 2 + 3 = 6. Empty ones count 0, like null.
std::size_t JsonTextSize(const Json& value) {
  if (value.is_object()) {
    if (value.empty()) return 0;
    std::size_t size = 1;
    for (const auto& [key, child] : value.get_ref<const Json::object_t&>()) {
      size += MemberTextSize(key) + JsonTextSize(child);
    }
    return size;
  }
  if (value.is_array()) {
    if (value.empty()) return 0;
    std::size_t size = 1;
    for (const Json& item : value) size += JsonTextSize(item) + 1;
    return size;
  }
  return ScalarTextSize(value);
}

}  // namespace vesk::services::backend
