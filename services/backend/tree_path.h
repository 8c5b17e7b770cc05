#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::services::backend {

// A path into the tree as its keys, root first; the root itself is empty.
using TreePath = std::vector<std::string>;

// Keys that would break paths or storage are refused: empty ones, those
// holding '/', '.', '#', '$', '[', ']' or a control character, and those that
// are not valid UTF-8.
bool IsValidKey(std::string_view key);

// Why key is refused, for failure texts.
std::string InvalidKeyMessage(std::string_view key, std::string_view where);

// Splits "/"-separated text into keys, ignoring empty segments. Fails with a
// message when a segment is not a valid key.
std::optional<TreePath> ParsePath(std::string_view text, std::string& error);

std::string JoinPath(const TreePath& path);

// Whether one path lies at or below the other.
bool PathsOverlap(const TreePath& a, const TreePath& b);

}  // namespace vesk::services::backend
