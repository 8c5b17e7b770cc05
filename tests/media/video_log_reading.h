#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vesk::testing {

// One picture a device's tile showed, as `vesk --video-log` tells it.
struct TilePicture {
  double t = 0;  // ms of the system clock
  std::string device;
  std::uint32_t tile = 0;  // the uid the tile is bound to; 0: the local camera
  std::uint32_t uid = 0;   // what the picture's mark says
  std::uint32_t frame = 0;
};

struct VideoLogSeen {
  std::vector<TilePicture> pictures;
  // Each device's reason for "no video", when it said one.
  std::map<std::string, std::string> noVideo;
  // What each device's tiles (by uid) said over their pictures last.
  std::map<std::string, std::map<std::uint32_t, std::string>> says;

  // The uid of a device's own camera; 0 before its first picture.
  std::uint32_t OwnUid(const std::string& device) const;
  // When a device's own camera first showed; 0 before.
  double Joined(const std::string& device) const;
  // The pictures of other participants a device showed, in order.
  std::vector<TilePicture> Remote(const std::string& device) const;
};

// What the log holds so far (a line being written is left out).
VideoLogSeen ReadVideoLog(const std::filesystem::path& file);

// The most pictures any one second in [from, until] held.
int BestSecond(const std::vector<TilePicture>& pictures, double from, double until);

}  // namespace vesk::testing
