/*
 * Checks that WhenAny gives the index of the task that ended first, whether it succeeded or
 * failed, and that it accepts tasks of different types. A table of cases ends two promises in a
 * chosen order, before or after the call.
 */
#include "async/when_any.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

TEST(WhenAnyTest, EndsWithWhicheverEndsFirst) {
  struct Case {
    const char* name;
    int firstToEnd;   // 0 or 1; the other ends afterwards
    bool endsBefore;  // both have ended before WhenAny is called
    bool asFailure;   // the first one ends in failure
    std::size_t winner;
  };
  // In the last case the second task ends first, yet the winner is 0: once both are done at the
  // call, their order is no longer known and the lower index wins.
  for (const Case& c : {Case{"first", 0, false, false, 0}, Case{"second", 1, false, false, 1},
                        Case{"a failure counts", 1, false, true, 1},
                        Case{"both ended already", 1, true, false, 0}}) {
    SCOPED_TRACE(c.name);
    Promise<std::string> operation;
    Promise<> timer;
    auto end = [&](int which, bool fail) {
      if (which == 0) {
        fail ? operation.SetFailure(Failure{"x"}) : operation.SetValue("room");
      } else {
        fail ? timer.SetFailure(Failure{"x"}) : timer.SetValue();
      }
    };
    if (c.endsBefore) {
      end(c.firstToEnd, c.asFailure);
      end(1 - c.firstToEnd, false);
    }
    const Task<std::size_t> any = WhenAny(operation.GetTask(), timer.GetTask());
    if (!c.endsBefore) {
      EXPECT_FALSE(any.IsDone());
      end(c.firstToEnd, c.asFailure);
      end(1 - c.firstToEnd, false);
    }
    ASSERT_TRUE(any.Succeeded());
    EXPECT_EQ(any.Value(), c.winner);
  }
}

}  // namespace
}  // namespace vesk
