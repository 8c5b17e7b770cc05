/*
 * Scans the text once, tracking open brackets and whether it is inside a string, without recursion
 * or allocation.
 */
#include "server/json_depth.h"

namespace vesk::server {

bool NestedDeeperThan(std::string_view text, std::size_t depth) {
  std::size_t level = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character, a quote among them
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      // With depth 2, "[[]]" passes, while the third bracket of "[[[" returns true at once.
      if (++level > depth) return true;
    } else if ((c == '}' || c == ']') && level > 0) {
      --level;
    }
  }
  return false;
}

}  // namespace vesk::server
