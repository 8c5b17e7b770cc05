/*
 * Gives the engine tests a complete Platform on throwaway folders, with its log kept in memory.
 * TestSettings ties the folders to fixed settings, and TestPlatform owns folders, log lines and
 * Platform together, so a test can close the Platform, change files and open it again.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "platform/engine/platform.h"

namespace vesk::engine::testing {

// A temporary folder removed with everything in it when the test ends.
class TempFolder {
 public:
  TempFolder() {
    std::random_device entropy;
    // Two random numbers in the name keep test processes that run side by side out of each other's
    // folders.
    path_ = std::filesystem::temp_directory_path() /
            ("vesk-engine-test-" + std::to_string(entropy()) + std::to_string(entropy()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // The overload with an error code reports failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

  void Write(const std::filesystem::path& relative, const std::string& content) const {
    // Makes the folders in between, so a test can write Prefabs/Card.json straight away.
    std::filesystem::create_directories((path_ / relative).parent_path());
    // The stream is a temporary and closes at the end of this statement, so the content is in the
    // file when Write returns.
    std::ofstream(path_ / relative) << content;
  }

 private:
  std::filesystem::path path_;
};

inline PlatformSettings TestSettings(const TempFolder& assets, const TempFolder& data,
                                     std::string tag = "test") {
  PlatformSettings settings;
  settings.deviceTag = std::move(tag);
  settings.assetsFolder = assets.path();
  settings.dataFolder = data.path();
  settings.forceFileCredentials = true;
  // Tests rely on this value: one compares the Platform's draws with a Random(7) of its own.
  settings.randomSeed = 7;
  return settings;
}

// A Platform on its own temporary folders, with the log captured.
struct TestPlatform {
  TempFolder assets;
  TempFolder data;
  std::vector<LogLine> logLines;
  // Declared last so that it is destroyed first, while the folders and logLines, which its sink
  // writes to, still exist.
  std::unique_ptr<Platform> platform;

  TestPlatform() { Reopen(); }

  // A new Platform on the same folders (the old one is gone first).
  void Reopen() {
    // Without this the new Platform would be built before the assignment released the old one, and
    // both would be open on the same folders.
    platform.reset();
    platform = std::make_unique<Platform>(TestSettings(assets, data));
    // Set only after construction, so lines logged while the Platform is being made are not in
    // logLines. Earlier lines stay across a reopening.
    platform->Log().SetSink([this](const LogLine& line) { logLines.push_back(line); });
  }

  bool Logged(const std::string& fragment) const {
    for (const auto& line : logLines) {
      if (line.text.find(fragment) != std::string::npos) return true;
    }
    return false;
  }

  void Frames(int count, float dt = 1.0f / 60) {
    for (int i = 0; i < count; ++i) platform->RunFrame(dt);
  }
};

}  // namespace vesk::engine::testing
