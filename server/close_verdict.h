#pragma once

#include <cstdint>
#include <string>

namespace vesk::server {

// WebSocket close codes the server closes with.
inline constexpr std::uint16_t kCloseGoingAway = 1001;
inline constexpr std::uint16_t kCloseProtocolError = 1002;
inline constexpr std::uint16_t kClosePolicy = 1008;
inline constexpr std::uint16_t kCloseTooBig = 1009;

// Why the server ends a connection: the close code and its reason in words
// (at most 123 bytes, what a close frame holds).
struct CloseVerdict {
  std::uint16_t code = kClosePolicy;
  std::string reason;
};

}  // namespace vesk::server
