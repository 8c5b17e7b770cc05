// vesk-server: serves the game's backend and the video channel's control
// part to devices of other processes (docs/PROTOCOL.md). It says
// "listening on ADDRESS:PORT" on standard output once it takes connections,
// logs one line with its version and settings, and stops cleanly on SIGINT or
// SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <iostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/rules/game_backend.h"
#include "server/command_line.h"
#include "server/server.h"
#include "services/redis_store/redis_presence.h"
#include "services/redis_store/redis_store.h"

int main(int argc, char** argv) {
  using namespace vesk::server;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  std::variant<CommandLine, std::string> parsed = ParseCommandLine(args);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::cerr << "vesk-server: " << *error << "\n" << UsageText();
    return 2;
  }
  CommandLine& line = std::get<CommandLine>(parsed);
  if (line.help) {
    std::cout << HelpText();
    return 0;
  }
  if (line.version) {
    std::cout << "vesk-server " VESK_VERSION "\n";
    return 0;
  }

  // Every thread the server starts inherits the mask; this one waits.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  line.settings.backend = vesk::GameBackendSettings(line.dataDir);
  line.settings.backend.recoverDamagedDatabase = line.recover;
  // Writes gather while the last batch is being written, not on a timer:
  // what devices are told waits for the disk (see Server).
  line.settings.backend.persistDelay = std::chrono::milliseconds(0);
  if (line.store != "sqlite") {
    std::string error;
    using namespace vesk::services::redis_store;
    RedisStoreSettings redis;
    redis.address = *ParseRedisAddress(line.store, error);
    redis.fsync = line.redisFsync == "always" ? AppendFsync::ALWAYS : AppendFsync::EVERYSEC;
    auto store = std::make_shared<RedisStore>(std::move(redis));
    if (!store->Reachable(error)) {
      std::cerr << "vesk-server: " << error << "\n";
      return 1;
    }
    line.settings.backend.sharedStore = std::move(store);
    line.settings.presence =
        std::make_shared<RedisPresence>(*ParseRedisAddress(line.store, error),
                                        line.settings.videoGrace, [](std::string_view text) {
                                          std::cerr << text << '\n';
                                        });
  }
  const bool tls = !line.settings.tlsCertificate.empty();
  Server server(std::move(line.settings));
  std::string error;
  if (!server.Start(error)) {
    std::cerr << "vesk-server: " << error << "\n";
    return 1;
  }
  std::cout << "listening on " << server.ListeningOn() << std::endl;
  // One line per start, for an operator reading the journal.
  std::cerr << "vesk-server " VESK_VERSION " started on " << server.ListeningOn()
            << (tls ? " (wss)" : " (ws)")
            << ", store " << (line.store == "sqlite" ? std::string("SQLite") : line.store + " (AOF " + line.redisFsync + ")")
            << ", data folder " << line.dataDir.string() << std::endl;

  int signal = 0;
  sigwait(&stopSignals, &signal);
  std::cerr << "vesk-server: stopping (" << (signal == SIGINT ? "SIGINT" : "SIGTERM") << ")\n";
  server.Stop();
  return 0;
}
