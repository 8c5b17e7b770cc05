#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace vesk {
class GameRoomView;
namespace engine {
class Element;
class RawImage;
}  // namespace engine
}  // namespace vesk

namespace vesk::tools {

// What a headless device's video tiles show, for the tests and benchmarks of
// live video across processes: one JSON line for every new picture on a tile
// whose FrameMark reads,
//   {"t": 1766650000123.4, "device": "phone-1", "tile": 41, "uid": 41, "frame": 17}
// (t: milliseconds of the system clock; tile: the uid the tile is bound to,
// 0 for the local camera; uid and frame: what the picture's mark says), and
// one line when a device's engine finds it can show no video, with the
// reason, and one each time what a tile says over its picture changes:
//   {"t": ..., "device": "phone-1", "noVideo": "Janus: cannot connect to ..."}
//   {"t": ..., "device": "phone-1", "tile": 41, "says": "no video"}   ("": nothing)
class VideoLog {
 public:
  explicit VideoLog(const std::filesystem::path& file);
  bool Good() const { return out_.good(); }

  // Looks at the tiles of one device's room screen after its frame.
  void Look(const std::string& device, const GameRoomView& room);

 private:
  void Picture(const std::string& device, std::uint32_t tile, const engine::RawImage* image);
  void Says(const std::string& device, std::uint32_t tile, const engine::Element& element);

  std::ofstream out_;
  // The revision of each picture last looked at, and the mark it showed: a
  // tile bound again shows its last picture again, which is no new one.
  struct Seen {
    std::uint64_t revision = 0;
    std::uint32_t uid = 0;
    std::uint32_t frame = 0;
  };
  std::map<const engine::RawImage*, Seen> seen_;
  std::map<std::string, std::string> noVideo_;
  // What each tile (by device and uid) said last.
  std::map<std::pair<std::string, std::uint32_t>, std::string> says_;
};

}  // namespace vesk::tools
