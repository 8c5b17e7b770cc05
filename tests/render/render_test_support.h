/*
 * Shared set-up for the render tests: it finds the resources and fixtures folders and builds a
 * device on them with a fixed pane size and a fixed random seed, so that pictures repeat from run
 * to run.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/platform.h"
#include "tests/support/temp_folder.h"

namespace vesk::render::testing {

// The repository's resources (fonts, sounds) and this folder's fixtures.
inline std::filesystem::path Resources() {
  // An empty variable counts as unset and falls back to the path built in at compile time.
  const char* env = std::getenv("VESK_RESOURCES");
  return env != nullptr && *env != '\0' ? std::filesystem::path(env)
                                        : std::filesystem::path(VESK_TEST_RESOURCES);
}
inline std::filesystem::path Fixtures() {
  return VESK_RENDER_FIXTURES;
}

// A device of 360 x 640 pixels whose assets are the fixtures.
struct FixtureDevice {
  // Declared before platform and so destroyed after it: the data folder outlives the platform that
  // uses it.
  vesk::testing::TempFolder data;
  std::unique_ptr<engine::Platform> platform;

  explicit FixtureDevice(const std::string& tag = "render-test") {
    engine::PlatformSettings settings;
    settings.deviceTag = tag;
    settings.paneWidth = 360;
    settings.paneHeight = 640;
    settings.assetsFolder = Fixtures();
    settings.dataFolder = data.path();
    settings.forceFileCredentials = true;
    settings.randomSeed = 1;
    platform = std::make_unique<engine::Platform>(settings);
  }
};

}  // namespace vesk::render::testing
