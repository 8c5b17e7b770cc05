#pragma once

#include <string>
#include <string_view>

namespace vesk {

// A nickname as the table shows it (tiles, the caption, the waiting room's
// list): every account writes its own, so a long one is cut to
// kShownNameLength characters with an ellipsis, and the rich-text brackets
// are dropped so that a name cannot restyle the text it stands in.
inline constexpr std::size_t kShownNameLength = 14;
std::string ShownName(std::string_view name);

}  // namespace vesk
