#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vesk::fuzz {

// A property every input must keep. A broken one aborts like a crash, so
// libFuzzer keeps the input that broke it.
inline void Check(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace vesk::fuzz
