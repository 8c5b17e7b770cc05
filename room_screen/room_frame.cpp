// The screen's per-frame step.
#include <algorithm>
#include <cmath>
#include <string>

#include "backend/network_controller.h"
#include "platform/engine/button.h"
#include "platform/engine/platform.h"
#include "platform/engine/text.h"
#include "room_screen/game_room_view.h"

namespace vesk {

namespace {

constexpr float kWheelDegreesPerSecond = 45;
constexpr float kRingDegreesPerSecond = 45;
// How far below the top edge of the screen the options and audio buttons sit.
constexpr float kTopButtonsInset = 50;
constexpr float kReasonEndingSeconds = 6;
constexpr float kWinnerSeconds = 3;
constexpr float kKeepPlayingSeconds = 10;

// Calls SetActive only on a real change, since the callers ask for the same state every frame.
void ShowIfDiffers(engine::Element& element, bool shown) {
  if (element.activeSelf() != shown) element.SetActive(shown);
}

}  // namespace

// Does nothing once the screen is gone. StepState runs last because it can leave the room or
// switch the state, and nothing after it here touches the screen.
void GameRoomView::Update() {
  if (Self() == nullptr) return;
  const float dt = Platform().Time().deltaTime;
  if (_loadingGroup->activeSelf()) _loadingWheel->Rotate({0, 0, dt * kWheelDegreesPerSecond});
  ShowIfDiffers(_optionsEndButton->element(), session_.IsOwner());
  PinTopButtons();
  UpdateOptionsPopup();
  tiles_.ShowVideoStates(mRtcEngine.get(), [this](std::uint32_t uid) { return PlayerName(uid); });
  StepState(dt);
}

void GameRoomView::PinTopButtons() {
  engine::Element& options = _mainOptionsButton->element();
  engine::Element& audio = _audioButton->element();
  const bool popupShown = _optionsGroup->activeSelf();
  ShowIfDiffers(options, !popupShown);
  ShowIfDiffers(audio, !popupShown);
  if (popupShown) return;
  const engine::Camera& camera = Platform().MainCamera();
  // The top edge goes from screen pixels to world space and then into the screen element's own
  // space, so the buttons follow it at any resolution. Only y is replaced; x and z stay as laid
  // out.
  const engine::Vec3 top =
      camera.ScreenToWorldPoint({0, static_cast<float>(camera.pixelHeight()), 0});
  const float y = Self()->InverseTransformPoint(top).y - kTopButtonsInset;
  const engine::Vec3 at = options.localPosition();
  options.SetLocalPosition({at.x, y, at.z});
  const engine::Vec3 audioAt = audio.localPosition();
  audio.SetLocalPosition({audioAt.x, y, audioAt.z});
}

// In the ENDING and MESSAGE states the share button and the code keep whatever visibility they
// had.
void GameRoomView::UpdateOptionsPopup() {
  if (_currentState == State::PLAYING) {
    ShowIfDiffers(_optionsRestartButton->element(), session_.IsOwner());
    ShowIfDiffers(_optionsShareButton->element(), false);
    ShowIfDiffers(_optionsCodeText->element(), false);
    ShowIfDiffers(*_optionsRoomClosedText, true);
    return;
  }
  ShowIfDiffers(_optionsRestartButton->element(), false);
  ShowIfDiffers(*_optionsRoomClosedText, false);
  if (_currentState == State::WAITING) {
    ShowIfDiffers(_optionsShareButton->element(), true);
    ShowIfDiffers(_optionsCodeText->element(), true);
  }
}

void GameRoomView::StepState(float dt) {
  switch (_currentState) {
    case State::WAITING:
      if (!_endGameOption->activeSelf()) return;
      // The countdown runs only while the end-game option is shown. A long frame may take the
      // timer to -1.5, which would round up to -1, hence the floor of 0 in the text.
      quitGameTimer -= dt;
      // Whole seconds, rounded up: "10" on the first frame, "0" at the end.
      _endGameCountdownText->text =
          std::to_string(std::max(0, static_cast<int>(std::ceil(quitGameTimer))));
      if (quitGameTimer <= 0) OnExitButtonClick();
      return;
    case State::PLAYING:
      // The sign of turnIncreaser sets the direction and its size the speed: 1 gives -45 degrees a
      // second, -1 gives 45.
      _centralPlayingTurnRotation->Rotate(
          {0, 0,
           dt * kRingDegreesPerSecond * static_cast<float>(-session_.Table().turnIncreaser)});
      session_.PlayNextMove();
      return;
    case State::ENDING:
      // An ending without sound and confetti waits out kReasonEndingSeconds and returns to
      // waiting. Otherwise only "showingWinner" is timed here, moving on to "showingPoints" after
      // kWinnerSeconds. Both share timeBeforeReset, which this function only adds to, so it must
      // be back at 0 when an ending begins.
      if (session_.skipEndingSoundAndConfetti) {
        timeBeforeReset += dt;
        if (timeBeforeReset <= kReasonEndingSeconds) return;
        ChangeNavigationState(State::WAITING);
        AdaptVideoStreamingToViews();
        if (session_.IsOwner()) {
          _networkController->ResetGameRoom(RoomData.Get()->RoomName, nullptr, false);
          // Only the owner resets the room and gets the question; the WAITING case then counts
          // these 10 seconds down and leaves the room when they run out.
          quitGameTimer = kKeepPlayingSeconds;
          _endGameOption->SetActive(true);
        }
      } else if (session_.endingState == "showingWinner") {
        timeBeforeReset += dt;
        if (timeBeforeReset > kWinnerSeconds) SetEndingState("showingPoints");
      }
      return;
    case State::MESSAGE:
      return;
  }
}

}  // namespace vesk
