/*
 * Finds the video tiles under the main page, binds remote users to them and shows names and
 * states. PopulateChatsVariables has to run first, as binding and state display return early
 * unless kRemoteTiles tiles are held. The binding lives in the screen itself:
 * AdaptVideoStreamingToViews writes the uid into the name of a tile's cover, and BoundUid and
 * TileIndexOf read it back.
 */
#include "video/video_tiles.h"

#include <charconv>
#include <string>

#include "platform/engine/image.h"
#include "platform/engine/text.h"
#include "platform/video/video_surface.h"

namespace vesk {

namespace {

constexpr const char* kTilesPath = "VideoChats/Layout5Players/";
constexpr const char* kLocalTile =
    "VideoChats/Layout5Players/PlayerActivatedBorder/PlayerVideoMask";
constexpr const char* kLocalFrame = "VideoChats/Layout5Players/PlayerActivatedBorder";
constexpr const char* kFreeCover = "Cover";
constexpr const char* kNameTag = "NameTag";
constexpr const char* kVideoState = "VideoState";
constexpr int kSurfaceFps = 60;
// Alone in the room, the free tiles make a checker of white and light grey.
constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kLightGrey{220 / 255.0f, 221 / 255.0f, 226 / 255.0f, 1};
constexpr engine::Color kBlack{0, 0, 0, 1};

// Found by position, since the cover's name changes with each binding. The layout must keep the
// picture as child 0 and the cover as child 1.
engine::Element& Cover(engine::Element& tile) {
  return *tile.GetChild(1);
}

// Takes the surface off and clears the texture, so the last user's picture does not stay behind.
// Without a surface nothing is touched, which makes repeated calls harmless.
void ReleaseTilePicture(engine::Element& tile) {
  engine::Element& picture = *tile.GetChild(0);
  if (auto* surface = picture.GetComponent<video_client::VideoSurface>()) {
    surface->SetEnabled(false);
    picture.RemoveComponent(surface);
    if (auto* image = picture.GetComponent<engine::RawImage>()) image->ClearTexture();
  }
}

// A tile's name tag shows `name`, or hides without one.
void ShowName(engine::Element* tile, const std::string& name) {
  engine::Element* tag = tile != nullptr ? tile->Find(kNameTag) : nullptr;
  if (tag == nullptr) return;
  tag->SetActive(!name.empty());
  if (auto* text = tag->GetComponentInChildren<engine::Text>()) text->text = name;
}

// A tile's state panel says `text`, or hides without one; it changes only
// what differs, as it runs every frame.
void ShowState(engine::Element* tile, const std::string& text) {
  engine::Element* state = tile != nullptr ? tile->Find(kVideoState) : nullptr;
  if (state == nullptr) return;
  if (state->activeSelf() != !text.empty()) state->SetActive(!text.empty());
  // The label keeps its old text while the panel is hidden, so whoever reads it must also check
  // that the panel is active.
  if (text.empty()) return;
  auto* label = state->GetComponentInChildren<engine::Text>();
  if (label != nullptr && label->text != text) label->text = text;
}

// The uid a tile's cover names; 0 for a free tile.
std::uint32_t BoundUid(const engine::Element& tile) {
  const std::string& name = tile.GetChild(1)->name();
  std::uint32_t uid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), uid);
  // The whole name has to be a number: "41" gives 41, while "Cover" fails and "41a" leaves
  // characters over, so both give 0.
  return error == std::errc() && end == name.data() + name.size() ? uid : 0;
}

}  // namespace

void VideoTiles::ShowVideoStates(const video_client::VideoEngine* engine, const NameOf& nameOf) {
  if (mainPage_ == nullptr || _chatViews.size() != kRemoteTiles) return;
  const bool noVideo = engine != nullptr && !engine->NoVideoReason().empty();
  for (engine::Element* tile : _chatViews) {
    const std::uint32_t uid = BoundUid(*tile);
    std::string text;
    // An engine without video outranks a single camera that is off. For the latter the tile shows
    // the user's name, or "camera off" if the name is empty. A free tile or a null engine leaves
    // the text empty, which hides the panel.
    if (uid != 0 && engine != nullptr) {
      if (noVideo) {
        text = "no video";
      } else if (engine->RemoteCameraOff(uid)) {
        text = nameOf(uid);
        if (text.empty()) text = "camera off";
      }
    }
    ShowState(tile, text);
  }
  // _localVideoChat is the picture itself; the state panel is looked up from its parent. Only the
  // own camera counts here, not the engine's reason for showing no video.
  engine::Element* local = _localVideoChat != nullptr ? _localVideoChat->parent() : nullptr;
  ShowState(local, engine != nullptr && !engine->localVideoEnabled() ? "camera off" : "");
}

engine::Element* VideoTiles::LocalTile() const {
  return mainPage_ != nullptr ? mainPage_->Find(kLocalFrame) : nullptr;
}

// Forgets the elements without changing them. With mainPage_ null the methods that need the page
// do nothing, and with no tiles held TileIndexOf returns -1.
void VideoTiles::Clear() {
  mainPage_ = nullptr;
  _chatViews.clear();
  _chatViewsGameData.clear();
  _chatAnimations.clear();
  cardsUIInitialPosition.clear();
  _localVideoChat = nullptr;
}

// Expects the page to hold each numbered tile with its GameData and EffectAnimation, and the local
// tile; the lookups are used without a null test.
void VideoTiles::PopulateChatsVariables(std::int32_t numberOfPlayers) {
  if (mainPage_ == nullptr) return;
  _chatViews.clear();
  _chatViewsGameData.clear();
  for (std::size_t i = 1; i <= kRemoteTiles; ++i) {
    engine::Element* tile = mainPage_->Find(kTilesPath + std::string("Video") + std::to_string(i));
    _chatViews.push_back(tile);
    _chatViewsGameData.push_back(tile->Find("GameData"));
  }
  engine::Element* local = mainPage_->Find(kLocalTile);
  _localVideoChat = local->Find("PlayerVideo");
  // For five players the order becomes Video1, Video2, Video4, Video3. Both lists are swapped
  // together so that an index means the same tile in each, and the animations and positions below
  // are collected afterwards to follow that order.
  if (numberOfPlayers == 5) {
    std::swap(_chatViews[2], _chatViews[3]);
    std::swap(_chatViewsGameData[2], _chatViewsGameData[3]);
  }
  _chatAnimations.clear();
  for (engine::Element* tile : _chatViews) _chatAnimations.push_back(tile->Find("EffectAnimation"));
  // The local effect comes last, so its index is kRemoteTiles.
  _chatAnimations.push_back(local->Find("EffectAnimation"));
  for (engine::Element* effect : _chatAnimations) effect->SetActive(false);
  cardsUIInitialPosition.clear();
  for (engine::Element* gameData : _chatViewsGameData) {
    // Taken as the elements stand now: one moved before this call would have its moved place
    // stored as the initial one.
    cardsUIInitialPosition.push_back(gameData->localPosition());
  }
}

void VideoTiles::AdaptVideoStreamingToViews(const std::vector<std::uint32_t>& listOfUsers,
                                            std::uint32_t userUid,
                                            video_client::VideoEngine* engine,
                                            const NameOf& nameOf) {
  if (mainPage_ == nullptr || _chatViews.size() != kRemoteTiles) return;
  ShowName(LocalTile(), userUid != 0 ? nameOf(userUid) : std::string());
  std::size_t bound = 0;
  // Users take tiles in list order without the own uid: for own uid 7 and users 3, 7, 9, tile 0
  // gets 3 and tile 1 gets 9. Users beyond kRemoteTiles get no tile.
  for (std::uint32_t uid : listOfUsers) {
    if (uid == userUid) continue;
    if (bound == kRemoteTiles) break;
    engine::Element& tile = *_chatViews[bound];
    // Done even if the tile keeps its user; otherwise a second surface would be added beside the
    // old one.
    ReleaseTilePicture(tile);
    // Without an engine the tile still gets its uid and name, only no picture.
    if (engine != nullptr) {
      auto* surface = tile.GetChild(0)->AddComponent<video_client::VideoSurface>(*engine);
      surface->SetForUser(uid);
      surface->SetVideoSurfaceType(video_client::VideoSurfaceType::RawImage);
      surface->SetGameFps(kSurfaceFps);
      // Enabled last, once user, type and frame rate are set.
      surface->SetEnabled(true);
    }
    Cover(tile).SetActive(false);
    Cover(tile).SetName(std::to_string(uid));
    ShowName(&tile, nameOf(uid));
    ++bound;
  }
  const bool alone = listOfUsers.size() < 2;
  // Starts where binding stopped, so no tile keeps an earlier user: the cover returns and its name
  // no longer reads as a uid.
  for (std::size_t i = bound; i < kRemoteTiles; ++i) {
    engine::Element& tile = *_chatViews[i];
    ReleaseTilePicture(tile);
    engine::Element& cover = Cover(tile);
    cover.SetActive(true);
    cover.SetName(kFreeCover);
    ShowName(&tile, "");
    const bool white = i == 0 || i == kRemoteTiles - 1;
    cover.GetComponent<engine::Image>()->color = alone ? (white ? kWhite : kLightGrey) : kBlack;
  }
}

// Compares the uid as text with the cover names, so a free tile does not match. The index is the
// place in _chatViews, after the swap for five players; -1 means no tile is bound to this uid.
int VideoTiles::TileIndexOf(std::uint32_t uid) const {
  const std::string name = std::to_string(uid);
  for (std::size_t i = 0; i < _chatViews.size(); ++i) {
    const engine::Element* cover = _chatViews[i] != nullptr ? _chatViews[i]->GetChild(1) : nullptr;
    if (cover != nullptr && cover->name() == name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace vesk
