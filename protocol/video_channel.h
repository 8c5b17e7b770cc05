#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// What travels between a device's video engine and the video channel
// service: uids, pictures, and the events the service tells a connection.
// Both sides speak it; neither depends on the other for it.
namespace vesk::video_protocol {

// A participant of one channel; never 0.
using Uid = std::uint32_t;
// One device's connection to the service; never 0.
using ConnectionId = std::uint64_t;

// One video picture as RGBA bytes, row by row from the top. The buffer is
// shared and never changed after publishing, so every viewer reads the same
// bytes without a copy.
struct Frame {
  int width = 0;
  int height = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> rgba;
  // Unique across the service and increasing, so a viewer tells a new frame
  // from the one it already shows. Set by the service when it is published.
  std::uint64_t serial = 0;

  explicit operator bool() const { return rgba != nullptr; }
};

// Why a participant left a channel; the values travel on the wire.
enum class OfflineReason : int { Quit = 0, Dropped = 1, BecameAudience = 2 };

// What the service tells one connection, in the order it happened.
// The join was done; the joiner's channel is the one it asked for.
struct JoinSucceeded {
  Uid uid = 0;
};
struct UserJoined {
  Uid uid = 0;
};
struct UserOffline {
  Uid uid = 0;
  OfflineReason reason = OfflineReason::Quit;
};
// The connection is gone; nothing more reaches the device through it.
struct ConnectionLost {};
// A participant turned its camera off or on again; a joiner is told of
// every camera that is off.
struct CameraChanged {
  Uid uid = 0;
  bool on = true;
};

using Event = std::variant<JoinSucceeded, UserJoined, UserOffline, ConnectionLost, CameraChanged>;

// The answer to a request: empty error means it was done.
struct Reply {
  std::string error;
  bool ok() const { return error.empty(); }
};

}  // namespace vesk::video_protocol
