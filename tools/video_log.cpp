/*
 * Appends JSON lines about a device's video tiles when something has changed since the last look.
 * Look goes through the local tile and the bound remote ones, passes pictures to Picture and
 * overlay texts to Says, and then checks the engine's reason for showing no video. The maps
 * remember what was last seen, and each line is flushed at once so that it can be read while the
 * program runs.
 */
#include "tools/video_log.h"

#include <charconv>
#include <chrono>

#include <nlohmann/json.hpp>

#include "platform/engine/image.h"
#include "platform/engine/text.h"
#include "platform/video/channel_settings.h"
#include "platform/video/frame_mark.h"
#include "platform/video/video_engine.h"
#include "room_screen/game_room_view.h"

namespace vesk::tools {

namespace {

// Wall clock time, since a steady clock's start is unspecified and could not be compared between
// processes.
double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

VideoLog::VideoLog(const std::filesystem::path& file) : out_(file, std::ios::app) {}

void VideoLog::Look(const std::string& device, const GameRoomView& room) {
  const VideoTiles& tiles = room.Tiles();
  if (!tiles.Attached()) return;
  if (tiles._localVideoChat != nullptr) {
    Picture(device, 0, tiles._localVideoChat->GetComponent<engine::RawImage>());
  }
  for (const engine::Element* tile : tiles._chatViews) {
    // Child 0 carries the picture; the name of child 1 carries the uid, so "41" reads as 41 and
    // "Cover" as an error.
    if (tile == nullptr || tile->ChildCount() < 2) continue;
    const std::string& name = tile->GetChild(1)->name();
    std::uint32_t uid = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), uid).ec != std::errc() ||
        uid == 0) {
      continue;  // a free tile
    }
    Picture(device, uid, tile->GetChild(0)->GetComponent<engine::RawImage>());
    Says(device, uid, *tile);
  }
  const std::string reason = room.mRtcEngine ? room.mRtcEngine->NoVideoReason() : std::string();
  std::string& told = noVideo_[device];
  if (!reason.empty() && told != reason) {
    out_ << nlohmann::json{{"t", NowMs()}, {"device", device}, {"noVideo", reason}}.dump() << "\n";
    out_.flush();
  }
  // Stored even when empty, so a reason that goes away and comes back is written again.
  told = reason;
}

void VideoLog::Says(const std::string& device, std::uint32_t tile, const engine::Element& element) {
  const engine::Element* state = element.Find("VideoState");
  const engine::Text* label =
      state != nullptr ? state->GetComponentInChildren<engine::Text>() : nullptr;
  // A hidden panel says nothing, even if its label still holds an earlier text.
  const std::string says = label != nullptr && state->activeInHierarchy() ? label->text : "";
  // Stores the text only for a tile not met before. If that first text is empty, it is remembered
  // but not written.
  auto [told, fresh] = says_.try_emplace({device, tile}, says);
  if (!fresh && told->second == says) return;
  told->second = says;
  if (fresh && says.empty()) return;
  out_ << nlohmann::json{{"t", NowMs()}, {"device", device}, {"tile", tile}, {"says", says}}.dump()
       << "\n";
  out_.flush();
}

void VideoLog::Picture(const std::string& device, std::uint32_t tile, const engine::RawImage* raw) {
  if (raw == nullptr || !raw->HasTexture()) return;
  Seen& seen = seen_[raw];
  if (seen.revision == raw->revision()) return;
  // Noted before the mark is read, so a picture without a readable mark is not tried again until
  // its revision changes.
  seen.revision = raw->revision();
  const video_client::VideoEncoderConfiguration source;
  const auto mark = video_client::ReadFrameMark(raw->pixels(), raw->textureWidth(),
                                                raw->textureHeight(), source.width, source.height);
  // A new revision can carry the mark already logged; only a different uid or frame makes a line.
  if (!mark || (mark->uid == seen.uid && mark->frame == seen.frame)) return;
  seen.uid = mark->uid;
  seen.frame = mark->frame;
  out_ << nlohmann::json{{"t", NowMs()},
                         {"device", device},
                         {"tile", tile},
                         {"uid", mark->uid},
                         {"frame", mark->frame}}
              .dump()
       << "\n";
  out_.flush();
}

}  // namespace vesk::tools
