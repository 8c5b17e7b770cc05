#pragma once

#include <span>
#include <string>
#include <string_view>

#include "async/task.h"

namespace vesk {

namespace engine {
class Log;
}

// One row of a flow's failure table: when the failure's text contains the
// fragment (case-sensitive), the user sees the message. A table ends with a
// row whose fragment is empty: the message for any other failure.
struct FailureRow {
  std::string_view fragment;
  std::string_view message;
};

// The message of the first row whose fragment occurs in text; the last row's
// when none does.
std::string_view MessageFor(std::string_view text, std::span<const FailureRow> table);

// The screens' own failure, for a step that did not do what it should.
inline Task<void> ScreenFailure(std::string message) {
  return Task<void>::FromFailure(Failure{std::move(message)});
}

// What a flow does with a failure before showing its message: writes the full
// textual form, without the secret, to the log and picks the message.
std::string_view ReportFailure(engine::Log& log, std::string_view flow, const Failure& failure,
                               std::span<const FailureRow> table, std::string_view secret = {});

}  // namespace vesk
