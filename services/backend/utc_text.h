#pragma once

#include <chrono>
#include <string>

namespace vesk::services::backend {

// when in UTC, as strftime's format writes it (up to 63 characters).
std::string UtcText(std::chrono::system_clock::time_point when, const char* format);

}  // namespace vesk::services::backend
