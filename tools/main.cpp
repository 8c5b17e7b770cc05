// The vesk program: one process, one or more devices (app instances) on the
// embedded services.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_instance.h"
#include "services/backend/service.h"
#include "services/video/service.h"
#include "tools/command_line.h"
#include "tools/reset_password.h"

namespace {

constexpr float kFrameStep = 1.0f / 60.0f;
// With nothing else asked, a headless run shows the start-up and stops.
constexpr int kDefaultHeadlessFrames = 5;

}  // namespace

int main(int argc, char** argv) {
  using namespace vesk;
  const auto parsed = tools::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::cerr << "vesk: " << parsed.error << "\n" << tools::UsageText();
    return 2;
  }
  const tools::CommandLine& line = parsed.commandLine;
  if (line.help) {
    std::cout << tools::UsageText();
    return 0;
  }
  const auto dataDir = line.dataDir.empty() ? tools::DefaultDataDir() : line.dataDir;

  services::backend::ServiceSettings serviceSettings;
  serviceSettings.dataFolder = dataDir / "services" / "backend";
  services::backend::Service service(serviceSettings);
  if (line.resetPasswordToken)
    return tools::RunResetPassword(service, *line.resetPasswordToken, std::cin, std::cout);

  services::video::Service videoService;
  std::vector<std::unique_ptr<AppInstance>> devices;
  for (int i = 0; i < line.devices; ++i) {
    AppInstanceSettings settings;
    settings.platform.deviceTag = "phone-" + std::to_string(i + 1);
    settings.platform.dataFolder = dataDir / settings.platform.deviceTag;
    if (line.seed) settings.platform.randomSeed = *line.seed + static_cast<std::uint32_t>(i);
    devices.push_back(std::make_unique<AppInstance>(service, videoService, settings));
  }

  const int frames = line.frames.value_or(kDefaultHeadlessFrames);
  for (int frame = 0; frame < frames; ++frame) {
    for (auto& device : devices) device->RunFrame(kFrameStep);
  }
  std::cout << "vesk: ran " << frames << " frames on " << devices.size() << " device"
            << (devices.size() == 1 ? "" : "s") << "\n";
  return EXIT_SUCCESS;
}
