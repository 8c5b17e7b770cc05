/*
 * Converts between "/"-separated text and lists of keys, and decides which keys are allowed.
 * ParsePath sends each non-empty segment through IsValidKey and words a refusal with
 * InvalidKeyMessage. Bytes are classified by a table built at compile time, so the full UTF-8
 * check runs only for keys that hold non-ASCII bytes.
 */
#include "services/backend/tree_path.h"

#include <array>

#include "services/backend/utf8_text.h"

namespace vesk::services::backend {

namespace {

// What each byte is in a key: fine, refused, or part of a non-ASCII
// character whose encoding needs a closer look.
enum : unsigned char { kPlain = 0, kRefused = 1, kNonAscii = 2 };

constexpr std::array<unsigned char, 256> kKeyBytes = [] {
  std::array<unsigned char, 256> bytes{};
  for (int byte = 0; byte < 0x20; ++byte) bytes[byte] = kRefused;
  for (const char c : {'/', '.', '#', '$', '[', ']', '\x7f'}) {
    bytes[static_cast<unsigned char>(c)] = kRefused;
  }
  for (int byte = 0x80; byte < 0x100; ++byte) bytes[byte] = kNonAscii;
  return bytes;
}();

}  // namespace

bool IsValidKey(std::string_view key) {
  if (key.empty()) return false;
  unsigned char seen = kPlain;
  // The classes are separate bits, so OR-ing them records in one pass which kinds occurred: "a.é"
  // gives 1 | 2 = 3 and is refused for the dot before its encoding is looked at.
  for (const char c : key) seen |= kKeyBytes[static_cast<unsigned char>(c)];
  if (seen & kRefused) return false;
  return !(seen & kNonAscii) || !FirstInvalidUtf8(key);
}

std::string InvalidKeyMessage(std::string_view key, std::string_view where) {
  return "Invalid key \"" + ShownText(key) + "\" at \"" + std::string(where) +
         "\": keys must be valid UTF-8 and must not be empty or contain '/', '.', '#', '$', "
         "'[', ']' or control characters";
}

std::optional<TreePath> ParsePath(std::string_view text, std::string& error) {
  TreePath path;
  while (!text.empty()) {
    const std::size_t slash = text.find('/');
    // With no slash left, find gives npos and substr takes the whole remainder. "/a//b/" yields a
    // and b.
    const std::string_view segment = text.substr(0, slash);
    if (!segment.empty()) {
      if (!IsValidKey(segment)) {
        // path holds only the keys accepted so far, so "a/b.c" is reported as key "b.c" at "a".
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
  // Only the shared length is compared: a/b overlaps a/b/c but not a/c, and the empty root path
  // overlaps any path.
  const std::size_t common = std::min(a.size(), b.size());
  return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin());
}

}  // namespace vesk::services::backend
