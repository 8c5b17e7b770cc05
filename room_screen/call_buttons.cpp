// The local tile's microphone and camera buttons.
#include "platform/engine/button.h"
#include "platform/engine/image.h"
#include "platform/engine/text.h"
#include "platform/video/video_engine.h"
#include "room_screen/game_room_view.h"

namespace vesk {

namespace {

constexpr engine::Color kOn{0.1f, 0.11f, 0.16f, 1};
constexpr engine::Color kOff{0.78f, 0.2f, 0.2f, 1};

// A call button says what it controls, and "OFF" in red while it is off.
void ShowCallButton(engine::Button* button, const char* name, bool on) {
  if (button == nullptr) return;
  engine::Element& element = button->element();
  if (auto* image = element.GetComponent<engine::Image>()) image->color = on ? kOn : kOff;
  if (auto* label = element.GetComponentInChildren<engine::Text>()) {
    label->text = on ? std::string(name) : std::string(name) + "\nOFF";
  }
}

}  // namespace

// The new state is derived from the engine's own flag, and the repaint reads that flag again, so
// the button shows what the engine reports rather than what was clicked. Without an engine the
// click does nothing.
void GameRoomView::OnMicrophoneButtonClick() {
  if (!mRtcEngine) return;
  mRtcEngine->MuteLocalAudioStream(!mRtcEngine->localAudioMuted());
  ShowCallButtons();
}

void GameRoomView::OnCameraButtonClick() {
  if (!mRtcEngine) return;
  mRtcEngine->EnableLocalVideo(!mRtcEngine->localVideoEnabled());
  ShowCallButtons();
}

// Without an engine both buttons show as on. The audio flag means muted and is negated; the video
// flag means enabled and is used as it is.
void GameRoomView::ShowCallButtons() {
  if (Self() == nullptr) return;
  ShowCallButton(_microphoneButton, "MIC", !mRtcEngine || !mRtcEngine->localAudioMuted());
  ShowCallButton(_cameraButton, "CAM", !mRtcEngine || mRtcEngine->localVideoEnabled());
}

}  // namespace vesk
