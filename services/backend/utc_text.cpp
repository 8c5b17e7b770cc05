/*
 * Formats a time point as UTC text through gmtime_r and strftime.
 */
#include "services/backend/utc_text.h"

#include <ctime>

namespace vesk::services::backend {

std::string UtcText(std::chrono::system_clock::time_point when, const char* format) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  // strftime returns 0 when the result and its terminator do not fit, which gives an empty string.
  const std::size_t length = std::strftime(text, sizeof text, format, &utc);
  return std::string(text, length);
}

}  // namespace vesk::services::backend
