// The room's video channel: the engine, joining and leaving, the local uid in
// the room record, participants going offline, pause and quit.
#include <algorithm>

#include "app/project_client.h"
#include "backend/network_controller.h"
#include "platform/engine/platform.h"
#include "platform/video/video_surface.h"
#include "room_screen/game_room_view.h"
#include "video/agora_handler.h"

namespace vesk {

namespace {

using video_client::VideoEngine;

// The encoding every device publishes: a small portrait picture.
video_client::VideoEncoderConfiguration RoomEncoding() {
  video_client::VideoEncoderConfiguration encoding;
  encoding.width = 240;
  encoding.height = 320;
  encoding.frameRate = 15;
  encoding.minFrameRate = 0;
  encoding.bitrate = 200;
  encoding.minBitrate = 0;
  encoding.orientationMode = video_client::OrientationMode::FixedPortrait;
  encoding.degradationPreference = video_client::DegradationPreference::KeepQuality;
  return encoding;
}

// How often per second a surface may take a new picture.
constexpr int kSurfaceFps = 60;

}  // namespace

void GameRoomView::LoadEngine(const std::string& appId) {
  if (mRtcEngine) return;
  AgoraHandler* agora = Agora();
  if (agora == nullptr) {
    Log().Error("GameRoomView: this device has no video channel service");
    return;
  }
  mRtcEngine = VideoEngine::Create(Platform(), agora->VideoService(), appId);
  if (mRtcEngine) mRtcEngine->SetLogFilter(video_client::LogFilter::Debug);
}

bool GameRoomView::Join(const std::string& channel) {
  if (!mRtcEngine) return false;
  // A screen opened again while it was live joins afresh.
  mRtcEngine->LeaveChannel();
  mRtcEngine->SetOnJoinChannelSuccess(
      [this](const std::string& name, std::uint32_t uid, int elapsed) {
        OnJoinChannelSuccess(name, uid, elapsed);
      });
  mRtcEngine->SetOnConnectionLost([this] { OnConnectionLost(); });
  mRtcEngine->SetOnUserJoined(
      [this](std::uint32_t uid, int elapsed) { OnUserJoined(uid, elapsed); });
  mRtcEngine->SetOnUserOffline([this](std::uint32_t uid, video_client::UserOfflineReason reason) {
    OnUserOffline(uid, reason);
  });
  mRtcEngine->EnableVideo();
  mRtcEngine->EnableVideoObserver();
  mRtcEngine->SetVideoEncoderConfiguration(RoomEncoding());
  mRtcEngine->SetLocalRenderMode(video_client::RenderMode::Hidden);
  mRtcEngine->SetAudioProfile(video_client::AudioProfile::MusicStandardStereo,
                              video_client::AudioScenario::ChatRoomEntertainment);
  return mRtcEngine->JoinChannel(channel, "", 0);
}

void GameRoomView::OnJoinChannelSuccess(const std::string&, std::uint32_t uid, int) {
  RecordJoin(uid);
}

Task<void> GameRoomView::RecordJoin(std::uint32_t uid) {
  if (Self() == nullptr) {
    // The screen was closed while joining: out of the channel again, and the
    // room record was left already.
    Leave(true);
    co_return;
  }
  mRtcEngine->SetOnConnectionLost({});
  engine::Element* localVideo = tiles_._localVideoChat;
  auto* surface = localVideo->GetComponent<video_client::VideoSurface>();
  if (surface == nullptr) {
    surface = localVideo->AddComponent<video_client::VideoSurface>(*mRtcEngine);
  }
  surface->SetForUser(video_client::kLocalVideo);
  surface->SetVideoSurfaceType(video_client::VideoSurfaceType::RawImage);
  surface->SetGameFps(kSurfaceFps);
  surface->SetEnabled(true);
  session_.userUid = uid;
  Log().Info("JoinChannelSuccessHandler: uid = " + std::to_string(uid));

  const std::optional<std::string> account = session_.AccountId();
  const RoomSnapshot current = RoomData.Get();
  if (!account || current->Players.Find(*account) == nullptr) {
    // Removed from the room meanwhile: no half entry is written back.
    LeaveAfterFailedJoin("room " + current->RoomName + " no longer holds this player");
    co_return;
  }
  auto room = std::make_shared<RoomModel>(*current);
  room->Players.Find(*account)->AgoraID = std::to_string(uid);
  RoomData.Set(room);
  // Subscribed before the write: the backend sends nothing on subscribing, so
  // the notification of this write is what tells a joiner who is there.
  session_.SubscribeToRoom();

  co_await ResumeOn(client_.MainThread(), instanceAlive_);
  Task<void> write = _networkController->UpdatePlayerInRoom(room->RoomName, nullptr);
  Task<void> written = co_await Try(write);
  if (written.Failed()) {
    LeaveAfterFailedJoin("the video uid was not written: " + written.Error().message);
    co_return;
  }
  _loadingGroup->SetActive(false);
  std::vector<std::uint32_t>& listOfUsers = session_.listOfUsers;
  if (std::find(listOfUsers.begin(), listOfUsers.end(), uid) == listOfUsers.end()) {
    listOfUsers.push_back(uid);
  }
  ChangeNavigationState(State::WAITING);
  AdaptVideoStreamingToViews();
  // The owner sees the code and the share button first.
  if (session_.IsOwner()) OnOptionsButtonClick();
}

void GameRoomView::OnUserJoined(std::uint32_t, int) {
  // Participants are learnt from the room record, which names their seats.
}

void GameRoomView::OnUserOffline(std::uint32_t uid, video_client::UserOfflineReason reason) {
  Log().Info("onUserOffline: uid = " + std::to_string(uid) +
             " reason = " + std::string(video_client::UserOfflineReasonName(reason)));
  std::erase(session_.listOfUsers, uid);
  AdaptVideoStreamingToViews();
  session_.OnPlayerLeftChannel(uid);
}

Task<void> GameRoomView::Leave(bool skipRemoval) {
  if (!mRtcEngine) co_return;
  mRtcEngine->LeaveChannel();
  mRtcEngine->DisableVideoObserver();
  session_.UnsubscribeFromRoom();
  if (skipRemoval) co_return;
  // Errors while leaving are dropped: the player is on the way out.
  Task<void> removal = _networkController->RemovePlayerFromRoom(RoomData.Get()->RoomName);
  co_await Try(removal);
}

Task<void> GameRoomView::UnloadEngine() {
  co_await ResumeOn(client_.MainThread());
  if (Self() != nullptr) {
    Task<void> removal = _networkController->RemovePlayerFromRoom(RoomData.Get()->RoomName);
    Task<void> removed = co_await Try(removal);
    if (removed.Failed()) {
      Log().Warning("Leaving the room at quit: " + removed.Error().message);
      co_return;
    }
  }
  if (mRtcEngine) {
    mRtcEngine->Destroy();
    mRtcEngine.reset();
  }
}

void GameRoomView::EnableVideo(bool pauseVideo) {
  if (!mRtcEngine) return;
  if (pauseVideo) {
    mRtcEngine->DisableVideo();
  } else {
    mRtcEngine->EnableVideo();
  }
}

}  // namespace vesk
