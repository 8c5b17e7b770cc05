#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::services::backend {

// The offset of the first byte where text stops being valid UTF-8 (no
// overlong forms, no surrogates, nothing above U+10FFFF), or none when all
// of it is. Stored text must be valid: JSON cannot carry anything else.
std::optional<std::size_t> FirstInvalidUtf8(std::string_view text);

// text for a failure message or a log line: control characters and bytes
// that are not valid UTF-8 are shown as \xNN, so the message itself is
// valid text whatever it quotes; past its first maxBytes it ends in "...".
inline constexpr std::size_t kShownBytes = 48;
std::string ShownText(std::string_view text, std::size_t maxBytes = kShownBytes);

}  // namespace vesk::services::backend
