#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vesk::engine {

// How one device's Platform is set up. Every folder is a setting so tests
// use temporary ones.
struct PlatformSettings {
  // Names the device in log lines ("phone-1").
  std::string deviceTag = "device";
  // The device's pane in pixels.
  int paneWidth = 1080;
  int paneHeight = 1920;
  // Read-only assets as the program found them; empty: $VESK_RESOURCES, else the checkout's.
  std::filesystem::path assetsFolder;
  // Writable data; empty: $XDG_DATA_HOME/vesk/<deviceTag> (~/.local/share/...).
  std::filesystem::path dataFolder;
  // Keep credentials in the encrypted file even when a Secret Service is there.
  bool forceFileCredentials = false;
  // Permission requests are refused.
  bool refusePermissions = false;
  // Pixels a pressed pointer must move before a drag begins.
  float dragThreshold = 10;
  // None: seeded from the system's entropy.
  std::optional<std::uint32_t> randomSeed;
};

}  // namespace vesk::engine
