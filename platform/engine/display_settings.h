#pragma once

namespace vesk::engine {

enum class SleepTimeout { SystemSetting, Never };

// What the app asks of the display; the host reads it.
struct DisplaySettings {
  SleepTimeout sleepTimeout = SleepTimeout::SystemSetting;
  // Frames per second the host aims at; -1 leaves it to the host.
  int targetFrameRate = -1;
};

}  // namespace vesk::engine
