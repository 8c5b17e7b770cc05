// The video tiles: four remote tiles filled in the order participants were
// learnt, each occupied tile named by its participant's uid, and the local
// camera's picture.
#include <string>

#include "platform/engine/image.h"
#include "platform/video/video_surface.h"
#include "room_screen/game_room_view.h"

namespace vesk {

namespace {

constexpr const char* kTilesPath = "VideoChats/Layout5Players/";
constexpr const char* kLocalTile =
    "VideoChats/Layout5Players/PlayerActivatedBorder/PlayerVideoMask";
constexpr const char* kFreeCover = "Cover";
constexpr int kSurfaceFps = 60;
// Alone in the room, the free tiles make a checker of white and light grey.
constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kLightGrey{220 / 255.0f, 221 / 255.0f, 226 / 255.0f, 1};
constexpr engine::Color kBlack{0, 0, 0, 1};

engine::Element& Cover(engine::Element& tile) {
  return *tile.GetChild(1);
}

}  // namespace

void GameRoomView::PopulateChatsVariables(std::int32_t numberOfPlayers) {
  if (Self() == nullptr) return;
  _chatViews.clear();
  _chatViewsGameData.clear();
  for (std::size_t i = 1; i <= kRemoteTiles; ++i) {
    engine::Element* tile = _mainGroup->Find(kTilesPath + std::string("Video") + std::to_string(i));
    _chatViews.push_back(tile);
    _chatViewsGameData.push_back(tile->Find("GameData"));
  }
  engine::Element* local = _mainGroup->Find(kLocalTile);
  _localVideoChat = local->Find("PlayerVideo");
  // Five seats put the third and fourth participants the other way round,
  // so that the tiles follow the turn order round the table.
  if (numberOfPlayers == 5) {
    std::swap(_chatViews[2], _chatViews[3]);
    std::swap(_chatViewsGameData[2], _chatViewsGameData[3]);
  }
  _chatAnimations.clear();
  for (engine::Element* tile : _chatViews) _chatAnimations.push_back(tile->Find("EffectAnimation"));
  _chatAnimations.push_back(local->Find("EffectAnimation"));
  for (engine::Element* effect : _chatAnimations) effect->SetActive(false);
  cardsUIInitialPosition.clear();
  for (engine::Element* gameData : _chatViewsGameData) {
    cardsUIInitialPosition.push_back(gameData->localPosition());
  }
}

void GameRoomView::ReleaseTilePicture(engine::Element& tile) {
  engine::Element& picture = *tile.GetChild(0);
  if (auto* surface = picture.GetComponent<video_client::VideoSurface>()) {
    surface->SetEnabled(false);
    picture.RemoveComponent(surface);
    if (auto* image = picture.GetComponent<engine::RawImage>()) image->ClearTexture();
  }
}

void GameRoomView::AdaptVideoStreamingToViews() {
  if (Self() == nullptr || _chatViews.size() != kRemoteTiles) return;
  std::size_t bound = 0;
  for (std::uint32_t uid : listOfUsers) {
    if (uid == userUid) continue;
    if (bound == kRemoteTiles) break;
    engine::Element& tile = *_chatViews[bound];
    ReleaseTilePicture(tile);
    if (mRtcEngine) {
      auto* surface = tile.GetChild(0)->AddComponent<video_client::VideoSurface>(*mRtcEngine);
      surface->SetForUser(uid);
      surface->SetVideoSurfaceType(video_client::VideoSurfaceType::RawImage);
      surface->SetGameFps(kSurfaceFps);
      surface->SetEnabled(true);
    }
    Cover(tile).SetActive(false);
    Cover(tile).SetName(std::to_string(uid));
    ++bound;
  }
  const bool alone = listOfUsers.size() < 2;
  for (std::size_t i = bound; i < kRemoteTiles; ++i) {
    engine::Element& tile = *_chatViews[i];
    ReleaseTilePicture(tile);
    engine::Element& cover = Cover(tile);
    cover.SetActive(true);
    cover.SetName(kFreeCover);
    const bool white = i == 0 || i == kRemoteTiles - 1;
    cover.GetComponent<engine::Image>()->color = alone ? (white ? kWhite : kLightGrey) : kBlack;
  }
}

}  // namespace vesk
