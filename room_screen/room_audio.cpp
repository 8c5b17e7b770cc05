// The audio selection and the sound effects.
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/engine/atomic_file.h"
#include "platform/engine/button.h"
#include "platform/engine/image.h"
#include "platform/engine/platform.h"
#include "room_screen/game_room_view.h"

namespace vesk {

namespace {

// 0: everything on; 1: no sound effects; 2: no audio at all.
constexpr std::int32_t kAudioSelections = 3;
constexpr int kFullVolume = 100;
// The packaged sounds' folder in the assets.
constexpr const char* kSoundsFolder = "Sounds";

}  // namespace

// Steps through the selections in a ring, 0 to 1 to 2 and back to 0, and applies the new one at
// once.
void GameRoomView::OnAudioButtonClick() {
  currentAudioSelection = (currentAudioSelection + 1) % kAudioSelections;
  ApplyAudioSelection();
}

// The icons need the screen, the volumes only the engine, so each part is guarded by itself.
// Selection 1 keeps the volume full, because PlaySound alone holds the effects back.
void GameRoomView::ApplyAudioSelection() {
  if (Self() != nullptr) {
    if (auto* image = _audioButton->element().GetComponent<engine::Image>()) {
      image->SetEnabled(currentAudioSelection == 0);
    }
    _noSFXImage->SetActive(currentAudioSelection == 1);
    _noAudioImage->SetActive(currentAudioSelection == 2);
  }
  if (mRtcEngine) {
    const int volume = currentAudioSelection == 2 ? 0 : kFullVolume;
    mRtcEngine->AdjustPlaybackSignalVolume(volume);
    mRtcEngine->AdjustAudioMixingVolume(volume);
  }
}

void GameRoomView::PlaySound(std::int32_t soundNumber) {
  // -1 stands for no sound and passes silently; other numbers outside soundPaths are logged, but
  // only while effects are on.
  if (soundNumber == -1 || currentAudioSelection != 0) return;
  if (soundNumber < 0 || soundNumber >= static_cast<std::int32_t>(soundPaths.size())) {
    Log().Error("PlaySound: no sound " + std::to_string(soundNumber));
    return;
  }
  if (!mRtcEngine) return;
  const std::string& name = soundPaths[static_cast<std::size_t>(soundNumber)];
  const std::filesystem::path target = Platform().DataFolder() / name;
  std::error_code error;
  // Effects play from the data folder; each file is copied there once.
  if (!std::filesystem::exists(target, error)) {
    const std::filesystem::path source = Platform().AssetsFolder() / kSoundsFolder / name;
    // A failed existence test also leads here, so the copy is simply tried again.
    const std::optional<std::string> bytes = engine::ReadWholeFile(source);
    if (!bytes) {
      Log().Warning("PlaySound: cannot read " + source.string());
      return;
    }
    std::filesystem::create_directories(target.parent_path(), error);
    // Only existence is tested before playing, so a half-written file would pass for a finished
    // copy on later calls; the atomic write prevents that. A folder that could not be created
    // shows up as a failure here.
    if (const std::string failed = engine::WriteFileAtomically(target, *bytes, 0644);
        !failed.empty()) {
      Log().Warning("PlaySound: cannot copy " + name + ": " + failed);
      return;
    }
  }
  // Each play takes a fresh id, so the same sound started twice gets two ids.
  mRtcEngine->PlayEffect(currentSoundID, target, 0, 1.0, 0.0, 100, false);
  ++currentSoundID;
}

}  // namespace vesk
