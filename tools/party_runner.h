#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tools/bot.h"
#include "tools/video_log.h"

namespace vesk {

class AppInstance;
class GameRoomView;
struct RoomModel;
namespace services::backend {
class RuleSet;
class Service;
}  // namespace services::backend
namespace services::video {
class ManualClock;
class Service;
}  // namespace services::video
struct GameAction;
namespace net {
class ServerConnection;
}

namespace tools {

struct PartySettings {
  int devices = 2;
  // The last `bots` devices play by themselves.
  int bots = 2;
  // Games to play to their end.
  int games = 1;
  std::uint32_t seed = 1;
  // Where the devices and the embedded services keep their data.
  std::filesystem::path dataDir;
  // The devices' resources (see FindResources); empty: the platform's default.
  std::filesystem::path resources;
  // One JSON line per device and applied move; empty: none.
  std::filesystem::path traceFile;
  // The database tree once the last game has been scored; empty: none.
  std::filesystem::path dumpDbFile;
  // No camera pictures: the devices are not shown.
  bool withoutPictures = false;
  // A headless party calls this after every frame of all its devices (a
  // benchmark that draws their panes); its devices then make camera pictures.
  std::function<void()> afterFrame;
  // The password of the party's accounts.
  std::string password = "vesk party player";
  // The embedded backend's rules; none: the app's (RoomRules).
  std::shared_ptr<services::backend::RuleSet> backendRules;

  // A vesk-server (ws:// or wss://) in place of the embedded services, and a
  // certificate to trust for it; empty: embedded. The party is then one
  // process's share of a party: its first bot creates the room, or, given
  // joinCode, every bot joins that room.
  std::string server;
  std::filesystem::path serverCertificate;
  // How the devices reach a server's live video (see video_client::MediaRoute).
  std::string janus;
  std::string iceAddress;
  // What the devices' video tiles show (tools/video_log.h); empty: nothing.
  std::filesystem::path videoLog;
  std::string joinCode;
  // The players the room waits for before the owner starts (all processes
  // together); 0: this process's devices.
  int players = 0;
  // The bots' numbers start after this (Bot firstNumber+1, ...), so that
  // processes sharing a room have accounts and names of their own.
  int firstNumber = 0;
};

// A party on devices of one process. The last `bots` devices play by
// themselves through the screens a person uses: each registers its account
// (or logs in), the first bot creates a room and shares its code, the other
// bots join by that code, and the owner starts games once every device is in
// the room. It tells each shared code, each finished game and the
// leaderboard at the end.
class Party {
 public:
  Party(std::vector<AppInstance*> devices, PartySettings settings, std::ostream& out);
  ~Party();
  Party(const Party&) = delete;
  Party& operator=(const Party&) = delete;

  // Every device in the waiting room of one room, all seeing each other;
  // no game is started meanwhile. `frame` runs one frame on every device
  // and lets the backend finish its work in between, as
  // HeadlessParty::Frame does: time limits count frames, not real time.
  // False with the reason in `error`.
  bool Assemble(const std::function<void()>& frame, std::string& error);
  // Before each frame: the bots act. After it: shared codes and finished
  // games are told. False once the room has played `games` games and every
  // bot waits again; false with the line of a bot that cannot act in
  // `error` (see Bot::CannotAct), which it has logged too.
  bool Tick(std::string& error);
  void SetGames(int games) { games_ = games; }
  // The bots leave the room through its options popup and wait on the room
  // selection screen. False with the reason in `error`.
  bool Leave(const std::function<void()>& frame, std::string& error);
  // The room's scores, highest first.
  void PrintLeaderboard();
  // The database tree as JSON into the settings' file; false on failure.
  bool DumpDatabase(const std::function<void()>& frame, std::string& error);

  // Where every device stands: for the report of a party that got stuck.
  std::string Describe() const;

  static std::string Nickname(int device, bool bot);
  // The bot of a device; null for a device a person plays.
  const Bot* BotOf(std::size_t device) const { return bots_[device].get(); }

 private:
  GameRoomView& Room(std::size_t device) const;
  // A device's number among the party's (see PartySettings::firstNumber).
  int Number(std::size_t device) const;
  // The players the room waits for.
  std::size_t Players() const;
  // The room the party plays in, as the first bot sees it.
  std::shared_ptr<const RoomModel> PartyRoom() const;
  // Runs Tick and a frame until `done` holds. False with `error`: `timedOut`
  // after the time limit, or why a bot cannot act, and where everybody stands.
  bool RunUntil(const std::function<bool()>& done, const std::function<void()>& frame,
                const std::string& timedOut, std::string& error);
  void TellSharedCodes();
  void TraceMove(std::size_t device, const GameAction& move, bool wroteIt);
  bool EveryBot(const std::function<bool(std::size_t)>& holds) const;
  bool InWaitingRoom(std::size_t device) const;

  std::vector<AppInstance*> devices_;
  PartySettings settings_;
  std::ostream& out_;
  std::vector<std::unique_ptr<Bot>> bots_;
  std::size_t firstBot_;
  std::vector<std::size_t> sharesSeen_;
  std::ofstream trace_;
  std::size_t gamesTold_ = 0;
  bool assembling_ = false;
  int games_;
  std::unique_ptr<VideoLog> videoLog_;
};

// A party without a window: the embedded services (or a connection per
// device to a vesk-server), the devices (every one a bot, without camera
// pictures) and the party on them.
class HeadlessParty {
 public:
  HeadlessParty(PartySettings settings, std::ostream& out, std::ostream& err);
  ~HeadlessParty();
  HeadlessParty(const HeadlessParty&) = delete;
  HeadlessParty& operator=(const HeadlessParty&) = delete;

  bool Assemble(std::string& error);
  bool Leave(std::string& error);
  // Plays on until the room has played `games` games; false with the reason
  // in `error` when a bot cannot act or the game runs out of time.
  bool PlayUntilGames(int games, std::string& error);
  bool DumpDatabase(std::string& error);
  void Leaderboard() { party_->PrintLeaderboard(); }
  // One frame on every device. On the embedded services, before each
  // device's frame every backend operation issued so far has ended, so the
  // completions and notifications a frame sees do not depend on the worker
  // threads' timing: the same seed and data folders replay the same party.
  // On a server, frames keep pace with real time (see KeepPace).
  void Frame();
  // Seconds of game time since the devices started.
  double GameTime() const;
  AppInstance& Device(std::size_t i) { return *devices_[i]; }
  std::size_t DeviceCount() const { return devices_.size(); }

 private:
  // Runs every device's held backend operations until none is left (one
  // device's operations may give another's work).
  void SettleBackends();

  // On a server: a frame waits for its time (see KeepPace).
  void KeepPace();

  std::shared_ptr<services::video::ManualClock> clock_;
  // Embedded services, or one server connection per device.
  std::vector<std::shared_ptr<net::ServerConnection>> connections_;
  std::chrono::steady_clock::time_point nextFrame_;
  std::function<void()> afterFrame_;
  std::unique_ptr<services::backend::Service> backend_;
  std::unique_ptr<services::video::Service> video_;
  std::vector<std::unique_ptr<AppInstance>> devices_;
  std::unique_ptr<Party> party_;
};

// `vesk --headless --devices N --bots N --games G --seed S [--trace FILE]
// [--dump-db FILE]`: the whole party without a window; 0 once every game has
// been played.
int RunHeadlessParty(const PartySettings& settings, std::ostream& out, std::ostream& err);

}  // namespace tools
}  // namespace vesk
