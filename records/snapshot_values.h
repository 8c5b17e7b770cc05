#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace vesk {

// The text form of a stored value: a text itself, a number its decimal
// digits, nothing an empty text.
std::string TextOf(const nlohmann::ordered_json& value);

// The text of a value read as a signed 32-bit decimal integer (a leading sign
// and surrounding white space allowed); 0 when it is not one, so "3" reads 3
// and 12.5 reads 0.
std::int32_t IntegerOf(const nlohmann::ordered_json& value);

// JSON text that never throws: text that is not valid UTF-8 is replaced.
std::string SafeDump(const nlohmann::ordered_json& value);

}  // namespace vesk
