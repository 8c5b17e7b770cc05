// The vesk program: one process, one or more devices (app instances) on the
// embedded services or on a vesk-server.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/app_instance.h"
#include "platform/net/server_connection.h"
#include "records/rules/game_backend.h"
#include "render/host.h"
#include "render/offscreen.h"
#include "services/backend/service.h"
#include "services/video/service.h"
#include "tools/backend_startup.h"
#include "tools/command_line.h"
#include "tools/party_runner.h"
#include "tools/reset_password.h"
#include "tools/resource_folder.h"

namespace {

constexpr float kFrameStep = 1.0f / 60.0f;
// With nothing else asked, a headless run shows the start-up and stops.
constexpr int kDefaultHeadlessFrames = 5;
// A phone-shaped pane, as the window shows it.
constexpr int kPaneWidth = 360;
constexpr int kPaneHeight = 640;
// A party in the window goes on until the window closes.
constexpr int kWindowPartyGames = 10'000;

// Writes the first device's last frame when --screenshot asked for it.
int WriteScreenshotIfAsked(const vesk::tools::CommandLine& line,
                           const vesk::engine::Platform& device) {
  if (line.screenshot.empty()) return EXIT_SUCCESS;
  std::string error;
  if (!vesk::render::WriteScreenshot(device, line.screenshot, &error)) {
    std::cerr << "vesk: could not write " << line.screenshot << ": " << error << "\n";
    return EXIT_FAILURE;
  }
  std::cout << "vesk: wrote " << line.screenshot.string() << "\n";
  return EXIT_SUCCESS;
}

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
    std::cout << tools::HelpText();
    return 0;
  }
  if (line.version) {
    std::cout << "vesk " VESK_VERSION "\n";
    return 0;
  }
  const auto dataDir = line.dataDir.empty() ? tools::DefaultDataDir() : line.dataDir;
  const std::filesystem::path resources = tools::FindResources();
  if (!tools::HoldsResources(resources)) {
    std::cerr << "vesk: the game's resources are not in " << resources.string()
              << " (VESK_RESOURCES names the folder that holds Prefabs/)\n";
    return EXIT_FAILURE;
  }

  // A headless party keeps its services in a folder of its own.
  const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY");
  if (!line.resetPasswordToken && line.bots > 0 && (line.headless || !display)) {
    tools::PartySettings party;
    party.devices = line.devices;
    party.bots = line.bots;
    party.games = line.games;
    party.seed = line.seed.value_or(1);
    party.dataDir = dataDir / "party";
    party.resources = resources;
    party.traceFile = line.traceFile;
    party.dumpDbFile = line.dumpDbFile;
    party.server = line.server;
    party.serverCertificate = line.serverCertificate;
    party.janus = line.janus;
    party.iceAddress = line.iceAddress;
    party.videoLog = line.videoLog;
    party.joinCode = line.joinCode;
    party.players = line.players.value_or(0);
    if (!line.server.empty()) party.firstNumber = static_cast<int>(party.seed - 1) * line.devices;
    return tools::RunHeadlessParty(party, std::cout, std::cerr);
  }

  // The devices' services: the embedded ones of the process, or a
  // vesk-server through a connection per device.
  std::unique_ptr<services::backend::Service> backend;
  std::unique_ptr<services::video::Service> videoService;
  std::optional<std::vector<net::ServerAddress>> server;
  if (line.server.empty()) {
    services::backend::ServiceSettings serviceSettings =
        GameBackendSettings(dataDir / "services" / "backend");
    serviceSettings.recoverDamagedDatabase = line.recover;
    backend = tools::StartBackend(serviceSettings, std::cerr);
    if (!backend) return EXIT_FAILURE;
    if (line.resetPasswordToken)
      return tools::RunResetPassword(*backend, *line.resetPasswordToken, std::cin, std::cout);
    videoService = std::make_unique<services::video::Service>();
  } else {
    std::string error;
    server = net::ParseServerAddresses(line.server, error);
  }

  std::vector<std::unique_ptr<AppInstance>> devices;
  for (int i = 0; i < line.devices; ++i) {
    AppInstanceSettings settings;
    settings.platform.deviceTag = "phone-" + std::to_string(i + 1);
    settings.platform.dataFolder = dataDir / settings.platform.deviceTag;
    settings.platform.assetsFolder = resources;
    settings.platform.paneWidth = kPaneWidth;
    settings.platform.paneHeight = kPaneHeight;
    if (line.seed) settings.platform.randomSeed = *line.seed + static_cast<std::uint32_t>(i);
    if (server) {
      net::ServerConnection::Settings connection = net::ServerConnection::Settings::ForNodes(*server);
      connection.trustedCertificateFile = line.serverCertificate.string();
      const auto shared = std::make_shared<net::ServerConnection>(connection);
      devices.push_back(std::make_unique<AppInstance>(
          backend_client::Endpoint(shared),
          video_client::Endpoint(
              shared, video_client::MediaRoute{line.janus, line.iceAddress,
                                               /*playVoices=*/!line.headless && display,
                                               /*captureDevices=*/!line.headless && display}),
          settings));
    } else {
      devices.push_back(std::make_unique<AppInstance>(*backend, *videoService, settings));
    }
  }

  std::vector<engine::Platform*> platforms;
  for (auto& device : devices) platforms.push_back(&device->Platform());

  if (!line.headless && display) {
    // With bots, the first devices are yours and the last ones play by
    // themselves through the same screens: the first bot creates a room and
    // shares its code (shown on its phone and printed here), the others join.
    std::unique_ptr<tools::Party> party;
    if (line.bots > 0) {
      tools::PartySettings partySettings;
      partySettings.devices = line.devices;
      partySettings.bots = line.bots;
      partySettings.seed = line.seed.value_or(1);
      partySettings.dataDir = dataDir;
      partySettings.joinCode = line.joinCode;
      partySettings.players = line.players.value_or(0);
      std::vector<AppInstance*> partyDevices;
      for (auto& device : devices) partyDevices.push_back(device.get());
      party = std::make_unique<tools::Party>(partyDevices, partySettings, std::cout);
      party->SetGames(kWindowPartyGames);
    }
    render::Host host;
    int framesLeft = line.frames.value_or(-1);
    std::string cannotAct;
    const int code = host.Run(platforms, [&framesLeft, &party, &cannotAct] {
      // A bot that cannot act has logged why; a person may help it on.
      if (party) party->Tick(cannotAct);
      return framesLeft < 0 || --framesLeft > 0;
    });
    if (code == 0) return WriteScreenshotIfAsked(line, *platforms.front());
    std::cerr << "vesk: the window could not open; running without one\n";
  }

  const int frames = line.frames.value_or(kDefaultHeadlessFrames);
  for (int frame = 0; frame < frames; ++frame) {
    for (auto& device : devices) device->RunFrame(kFrameStep);
  }
  std::cout << "vesk: ran " << frames << " frames on " << devices.size() << " device"
            << (devices.size() == 1 ? "" : "s") << "\n";
  return WriteScreenshotIfAsked(line, *platforms.front());
}
