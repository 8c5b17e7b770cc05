/*
 * Turns a failure into a log line and a message for the user. The table is matched against the
 * full text, while only the logged copy has the secret replaced.
 */
#include "screens/failure_messages.h"

#include "platform/engine/log.h"

namespace vesk {

namespace {

// The failure's full textual form: its type and its message.
std::string FullText(const Failure& failure) {
  std::string text = "vesk::Failure: " + failure.message;
  if (failure.cancelled) text += " (cancelled)";
  return text;
}

// text with every occurrence of secret replaced.
std::string Redacted(std::string text, std::string_view secret) {
  // An empty string is found at every position, so the loop below would never finish.
  if (secret.empty()) return text;
  static constexpr std::string_view kHidden = "<password>";
  // The search resumes after the inserted placeholder, so a secret that occurs within it, such as
  // "pass", is not replaced again.
  for (std::size_t at = text.find(secret); at != std::string::npos;
       at = text.find(secret, at + kHidden.size())) {
    text.replace(at, secret.size(), kHidden);
  }
  return text;
}

}  // namespace

std::string_view MessageFor(std::string_view text, std::span<const FailureRow> table) {
  if (table.empty()) return {};
  for (const FailureRow& row : table) {
    if (!row.fragment.empty() && text.find(row.fragment) != std::string_view::npos) {
      return row.message;
    }
  }
  return table.back().message;
}

std::string_view ReportFailure(engine::Log& log, std::string_view flow, const Failure& failure,
                               std::span<const FailureRow> table, std::string_view secret) {
  const std::string text = FullText(failure);
  log.Warning(std::string(flow) + " failed: " + Redacted(text, secret));
  return MessageFor(text, table);
}

}  // namespace vesk
