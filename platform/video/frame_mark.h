#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/video_channel.h"

namespace vesk::video_client {

// A machine-readable stamp on a generated picture: the participant's uid and
// the picture's number, in black and white blocks large enough to outlive a
// video codec, so that whoever receives the picture can tell whose it is and
// how old. It lies in a band of the upper half, clear of the corners and of
// the middle.
struct FrameMark {
  video_protocol::Uid uid = 0;
  std::uint32_t frame = 0;
  friend bool operator==(const FrameMark&, const FrameMark&) = default;
};

// Paints mark into a width x height RGBA picture.
void PaintFrameMark(std::vector<std::uint8_t>& rgba, int width, int height, FrameMark mark);

// The mark of a picture that is a centred crop (or the whole) of a
// sourceWidth x sourceHeight marked picture, as a video surface shows it;
// none when the blocks do not read or their check does not hold.
std::optional<FrameMark> ReadFrameMark(const std::vector<std::uint8_t>& rgba, int width, int height,
                                       int sourceWidth, int sourceHeight);

}  // namespace vesk::video_client
