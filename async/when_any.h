#pragma once

#include <cstddef>

#include "async/task.h"

namespace vesk {

// Ends with 0 or 1: the index of whichever of first and second ended first
// (0 when both had ended already). A failure counts as an end.
template <class A, class B>
Task<std::size_t> WhenAny(const Task<A>& first, const Task<B>& second) {
  Promise<std::size_t> winner;
  first.OnDone([winner](const Task<A>&) { winner.SetValue(0); });
  second.OnDone([winner](const Task<B>&) { winner.SetValue(1); });
  return winner.GetTask();
}

}  // namespace vesk
