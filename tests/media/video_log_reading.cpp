/*
 * Turns a log with one JSON object per line into per-device facts and answers questions about
 * them. Each object becomes a reason for no video, a tile's words or a picture. Pictures keep the
 * order of the log, and the lookups and BestSecond build on that order. ReadVideoLog starts from
 * the top of the file on each call, so a test can poll a log that is still growing.
 */
#include "tests/media/video_log_reading.h"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

namespace vesk::testing {

VideoLogSeen ReadVideoLog(const std::filesystem::path& file) {
  VideoLogSeen seen;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const auto json = nlohmann::json::parse(line, nullptr, false);
    // With exceptions off, a half-written line parses to a discarded value, which is no object and
    // is skipped.
    if (!json.is_object()) continue;
    const std::string device = json.value("device", "");
    if (json.contains("noVideo")) {
      seen.noVideo[device] = json.value("noVideo", "");
      continue;
    }
    if (json.contains("says")) {
      seen.says[device][json.value("tile", 0u)] = json.value("says", "");
      continue;
    }
    seen.pictures.push_back({json.value("t", 0.0), device, json.value("tile", 0u),
                             json.value("uid", 0u), json.value("frame", 0u)});
  }
  return seen;
}

std::uint32_t VideoLogSeen::OwnUid(const std::string& device) const {
  for (const TilePicture& picture : pictures) {
    if (picture.device == device && picture.tile == 0) return picture.uid;
  }
  return 0;
}

double VideoLogSeen::Joined(const std::string& device) const {
  for (const TilePicture& picture : pictures) {
    if (picture.device == device && picture.tile == 0) return picture.t;
  }
  return 0;
}

std::vector<TilePicture> VideoLogSeen::Remote(const std::string& device) const {
  std::vector<TilePicture> remote;
  for (const TilePicture& picture : pictures) {
    if (picture.device == device && picture.tile != 0) remote.push_back(picture);
  }
  return remote;
}

int BestSecond(const std::vector<TilePicture>& pictures, double from, double until) {
  int best = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // Only a full second inside the range counts: with from 0 and until 3000, a second may start
    // at 2000 but not at 2001.
    if (pictures[i].t < from || pictures[i].t + 1000 > until) continue;
    const auto count =
        std::count_if(pictures.begin() + static_cast<long>(i), pictures.end(),
                      [&](const TilePicture& p) { return p.t < pictures[i].t + 1000; });
    best = std::max(best, static_cast<int>(count));
  }
  return best;
}

}  // namespace vesk::testing
