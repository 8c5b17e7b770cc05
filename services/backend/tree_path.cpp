#include "services/backend/tree_path.h"

#include <algorithm>

namespace vesk::services::backend {

bool IsValidKey(std::string_view key) {
  if (key.empty()) return false;
  return std::none_of(key.begin(), key.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f || c == '/' || c == '.' || c == '#' || c == '$' ||
           c == '[' || c == ']';
  });
}

std::string InvalidKeyMessage(std::string_view key, std::string_view where) {
  std::string shown;
  for (char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xf];
    } else {
      shown += c;
    }
  }
  return "Invalid key \"" + shown + "\" at \"" + std::string(where) +
         "\": keys must not be empty or contain '/', '.', '#', '$', '[', ']' or control "
         "characters";
}

std::optional<TreePath> ParsePath(std::string_view text, std::string& error) {
  TreePath path;
  while (!text.empty()) {
    const std::size_t slash = text.find('/');
    const std::string_view segment = text.substr(0, slash);
    if (!segment.empty()) {
      if (!IsValidKey(segment)) {
        error = InvalidKeyMessage(segment, JoinPath(path));
        return std::nullopt;
      }
      path.emplace_back(segment);
    }
    if (slash == std::string_view::npos) break;
    text.remove_prefix(slash + 1);
  }
  return path;
}

std::string JoinPath(const TreePath& path) {
  std::string text;
  for (const std::string& key : path) {
    if (!text.empty()) text += '/';
    text += key;
  }
  return text;
}

bool PathsOverlap(const TreePath& a, const TreePath& b) {
  const std::size_t common = std::min(a.size(), b.size());
  return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin());
}

}  // namespace vesk::services::backend
