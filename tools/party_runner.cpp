/*
 * Runs a party of devices, some or all played by bots, from meeting in one room through a number
 * of games to leaving it again. Party steps the bots and watches the room as the first bot's
 * device sees it, but draws no frames itself: its caller passes in a frame function or alternates
 * Tick with frames. HeadlessParty owns the devices and either the embedded services or one server
 * connection per device, and its Frame is that function. RunHeadlessParty calls the stages in
 * order: assemble, play game by game, dump the database, print the leaderboard, leave. The time
 * limits count game time, so they advance only while frames run.
 */
#include "tools/party_runner.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "device/app_instance.h"
#include "app/controller_manager.h"
#include "app/profile_manager.h"
#include "app/project_client.h"
#include "app/view_manager.h"
#include "game/scoring.h"
#include "platform/engine/platform.h"
#include "platform/net/server_connection.h"
#include "platform/video/video_engine.h"
#include "room_screen/game_room_view.h"
#include "screens/login_view.h"
#include "screens/room_options_view.h"
#include "services/backend/service.h"
#include "services/video/clock.h"
#include "services/video/service.h"
#include "tools/party_trace.h"
#include "records/rules/game_backend.h"

namespace vesk::tools {

namespace {

constexpr float kFrameStep = 1.0f / 60.0f;
// Game time allowed for one backend read of the database dump.
constexpr double kReadGameTimeLimit = 10;
// Game time allowed for the bots to meet in a room, or to leave it.
constexpr double kAssemblyGameTimeLimit = 10 * 60;
// Game time allowed for one game before the party counts as stuck.
constexpr double kGameTimeLimit = 30 * 60;
// RoomCodeIn accepts a run of digits only at exactly this length; shorter and longer runs are
// passed over.
constexpr std::size_t kRoomCodeLength = 8;
// How much faster than real time a party on a server runs while no request
// of its devices is out.
constexpr double kFastForward = 16;

// The client must exist already, which takes a device's first frame.
ProfileManager& Profiles(AppInstance& device) {
  return device.Client()->GetManager<ProfileManager>();
}

// Runs frames until `task` has ended, at least one: whether it ended already
// is up to the worker thread, how many frames ran must not be.
template <class T>
bool Await(const Task<T>& task, AppInstance& device, const std::function<void()>& frame) {
  // The deadline is on the device's own game clock, so `frame` has to advance that device or the
  // wait cannot time out. Ten seconds at 60 frames a second is about 600 frames.
  const double deadline = device.Platform().Time().time + kReadGameTimeLimit;
  do {
    if (device.Platform().Time().time > deadline) return false;
    frame();
  } while (!task.IsDone());
  return true;
}

// The room code in a shared text: its first run of exactly eight digits.
std::string RoomCodeIn(const std::string& text) {
  // Example: in "table 12, code 12345678" the run "12" is too short and skipped whole, then the
  // second run is returned. A nine-digit run is skipped whole too, so its first eight digits are
  // not mistaken for a code.
  std::size_t at = 0;
  while (at < text.size()) {
    // The cast matters: isdigit is undefined for negative values, which bytes of UTF-8 text can be
    // where char is signed.
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end - at == kRoomCodeLength) return text.substr(at, kRoomCodeLength);
    at = end;
  }
  return {};
}

// Words the failure of a task after Await: a task that is not done ran into the time limit and has
// no error to ask for, so IsDone is checked before Error.
template <class T>
std::string Why(const Task<T>& task, const std::string& what) {
  return what + ": " + (task.IsDone() ? task.Error().message : std::string("no answer in time"));
}

}  // namespace

// Takes a number counted from zero and shows it counted from one: 0 gives "Bot 1" or "Player 1".
std::string Party::Nickname(int device, bool bot) {
  return (bot ? "Bot " : "Player ") + std::to_string(device + 1);
}

// The bots take the last places: 4 devices with 3 bots give firstBot_ 1, and a bot count of 9 is
// clamped to 4, giving 0. With no bots firstBot_ equals the device count. Several members are
// computed from devices_ and settings_ after the arguments were moved into them, so those two must
// stay declared before the others in the class.
Party::Party(std::vector<AppInstance*> devices, PartySettings settings, std::ostream& out)
    : devices_(std::move(devices)),
      settings_(std::move(settings)),
      out_(out),
      firstBot_(devices_.size() - static_cast<std::size_t>(std::clamp(
                                      settings_.bots, 0, static_cast<int>(devices_.size())))),
      sharesSeen_(devices_.size(), 0),
      games_(settings_.games) {
  if (!settings_.videoLog.empty()) videoLog_ = std::make_unique<VideoLog>(settings_.videoLog);
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    if (i < firstBot_) {
      // A person's device gets an empty slot, so that bots_ and devices_ share one index; loops
      // over bots_ have to test for null.
      bots_.push_back(nullptr);
      continue;
    }
    // The account is named by seed and local place, the nickname by the number across processes.
    // With seed 2, 4 devices and firstNumber 4, the first device has the account party2-1 and the
    // nickname "Bot 5".
    BotAccount account{
        "party" + std::to_string(settings_.seed) + "-" + std::to_string(i + 1) + "@vesk.party",
        settings_.password, Nickname(Number(i), true)};
    // At most one bot creates a room, or the bots would spread over several. With a join code none
    // does, and all go to the room of that code.
    const bool creates = i == firstBot_ && settings_.joinCode.empty();
    // The seeds differ between bots and repeat from run to run: party seed 1 and place 2 give
    // 7921. The next party seed starts 7919 further on, so parties with neighbouring seeds do not
    // share bot seeds unless they are larger than that.
    bots_.push_back(std::make_unique<Bot>(*devices_[i],
                                          settings_.seed * 7919u + static_cast<std::uint32_t>(i),
                                          std::move(account), creates));
    bots_.back()->playersToStart = Players();
    bots_.back()->roomCode = settings_.joinCode;
  }
  if (!settings_.traceFile.empty()) trace_.open(settings_.traceFile);
}

Party::~Party() = default;

// A device's number among all processes of a party, counted from zero; firstNumber is where this
// process begins. Use it for names people see, and the plain index for devices_, bots_ and
// sharesSeen_.
int Party::Number(std::size_t device) const {
  return settings_.firstNumber + static_cast<int>(device);
}

// The number of players the room must hold before a game starts. A setting of 0 means that this
// process brings them all.
std::size_t Party::Players() const {
  return settings_.players > 0 ? static_cast<std::size_t>(settings_.players) : devices_.size();
}

// Dereferences the client and its view unchecked, so it may be called only after the device's
// first frame.
GameRoomView& Party::Room(std::size_t device) const {
  return *devices_[device]->Client()->GetManager<ViewManager>().GetView<GameRoomView>();
}

// The party's view of the room is the first bot's. Without bots firstBot_ is one past the end, and
// the minimum falls back to the last device; there must be at least one device.
std::shared_ptr<const RoomModel> Party::PartyRoom() const {
  return Room(std::min(firstBot_, devices_.size() - 1)).RoomData.Get();
}

// True when there are no bots, so a condition built on it does not hold up a party of people only.
bool Party::EveryBot(const std::function<bool(std::size_t)>& holds) const {
  for (std::size_t i = firstBot_; i < devices_.size(); ++i) {
    if (!holds(i)) return false;
  }
  return true;
}

bool Party::InWaitingRoom(std::size_t device) const {
  GameRoomView& room = Room(device);
  return room.Self() != nullptr && room.CurrentState() == GameRoomView::State::WAITING &&
         room.Session().userUid != 0;
}

// Alternates Tick and `frame` until `done` holds. One frame runs before the first test, because
// `done` usually looks at clients and views that exist only after it. On failure `error` also
// carries the state of the devices.
bool Party::RunUntil(const std::function<bool()>& done, const std::function<void()>& frame,
                     const std::string& timedOut, std::string& error) {
  const double deadline = devices_.front()->Platform().Time().time + kAssemblyGameTimeLimit;
  frame();
  while (!done()) {
    if (devices_.front()->Platform().Time().time > deadline) {
      error = timedOut + "\n" + Describe();
      return false;
    }
    // Tick also returns false, with an empty error, when the wanted games are over. That is the
    // normal state while the bots leave, so only a filled error ends the wait.
    if (!Tick(error) && !error.empty()) {
      error += "\n" + Describe();
      return false;
    }
    frame();
  }
  return true;
}

// While assembling_ is set, Tick does not let a bot start a game. This way the move listeners
// below are in place before the first move, and the trace misses none.
bool Party::Assemble(const std::function<void()>& frame, std::string& error) {
  assembling_ = true;
  const bool met = RunUntil(
      [this] {
        // Each bot must itself see the full number of players, since the devices learn of a
        // newcomer at different moments. With 2 bots here and 4 players in all, both wait until
        // their own lists hold 4.
        return EveryBot([this](std::size_t i) {
          return InWaitingRoom(i) && Room(i).Session().listOfUsers.size() == Players();
        });
      },
      frame, "the bots never all met in one waiting room", error);
  assembling_ = false;
  if (!met) return false;
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    // Each call adds a further listener, so assembling the same session twice would write its
    // moves to the trace twice.
    Room(i).Session().moveApplied.AddListener(
        [this, i](const GameAction& move, bool wroteIt) { TraceMove(i, move, wroteIt); });
  }
  if (settings_.withoutPictures) {
    // Nobody looks at a headless party: no camera pictures are made or sent,
    // but to other processes through a media server.
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      const auto& engine = Room(i).mRtcEngine;
      // On the embedded services the pictures are switched off on each device with an engine. On a
      // server they are switched off only where the engine names a reason for having no video; an
      // empty reason leaves them on.
      if (engine && (settings_.server.empty() || !engine->NoVideoReason().empty())) {
        engine->DisableVideo();
      }
    }
  }
  return true;
}

// Works in two steps: first the bots' screens return to the room selection, then the stored room
// is read until it shows that the bots are out. The room code and the bots' account ids are
// collected before the first step finishes, while the bots are still signed in and in the room.
bool Party::Leave(const std::function<void()>& frame, std::string& error) {
  if (firstBot_ >= devices_.size()) return true;
  const std::string code = PartyRoom()->RoomName;
  std::set<std::string> botAccounts;
  for (std::size_t i = firstBot_; i < devices_.size(); ++i) {
    bots_[i]->leaves = true;
    if (const auto user = Profiles(*devices_[i]).signedInUser()) botAccounts.insert(user->uid);
  }
  const bool left = RunUntil(
      [this] {
        // No player of its own in the room is not enough: the room selection must also be showing,
        // which tells a bot that has left from one between screens.
        return EveryBot([this](std::size_t i) {
          auto* rooms = devices_[i]->Client()->GetManager<ViewManager>().GetView<RoomOptionsView>();
          return Room(i).Self() == nullptr && rooms != nullptr && rooms->IsShown();
        });
      },
      frame, "the bots never all left the room", error);
  if (!left) return false;
  // The screens go at once; the last one out deletes the room a moment later.
  // Done once the stored room is gone, or lists somebody else who stays.
  backend_client::DatabaseReference room =
      devices_[firstBot_]->Backend().Root().Child("gameRooms").Child(code);
  // Holds the one read in flight; empty means that the next check issues a new one. The check runs
  // once per frame, so it may not block.
  std::optional<Task<backend_client::Snapshot>> read;
  const bool settled = RunUntil(
      [&] {
        // Looked at after the next frame, never at once: see Await.
        if (!read) return read = room.GetValue(), false;
        if (!read->IsDone()) return false;
        // The result is copied out before the read is reset, as the reset destroys the task that
        // holds it.
        const backend_client::Snapshot stored =
            read->Succeeded() ? read->Value() : backend_client::Snapshot{};
        const bool failed = read->Failed();
        read.reset();
        // A failed read says nothing about the room, so it is tried again until the time limit of
        // RunUntil.
        if (failed) return false;
        if (!stored.exists) return true;
        const auto players = stored.value.find("Players");
        if (players == stored.value.end() || !players->is_object()) return false;
        // Example: if the bots are a and b, players {a, b} or {b} lead to another read, while {b,
        // x} ends the wait, because x stays and keeps the room alive.
        for (const auto& [id, player] : players->items()) {
          if (!botAccounts.contains(id)) return true;
        }
        return false;
      },
      frame, "room " + code + " was never left behind by the bots", error);
  if (!settled) return false;
  return true;
}

// sharesSeen_ remembers per device how many shared texts were handled, so each is looked at once.
// A found code goes to all bots, which is how the joining ones learn where to go; a later code
// replaces an earlier one.
void Party::TellSharedCodes() {
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    const auto& shared = devices_[i]->Platform().Share().shared();
    for (; sharesSeen_[i] < shared.size(); ++sharesSeen_[i]) {
      const std::string& text = shared[sharesSeen_[i]].text;
      const std::string code = RoomCodeIn(text);
      if (code.empty()) continue;
      out_ << Nickname(Number(i), bots_[i] != nullptr) << " shared room " << code
           << std::endl;
      for (auto& bot : bots_) {
        if (bot) bot->roomCode = code;
      }
    }
  }
}

// Writes one line per device and move, so a move seen by 4 devices gives 4 lines whose tables can
// be compared. "device" is the local place counted from one, without firstNumber. The ordered JSON
// type keeps the fields in the order they are set here.
void Party::TraceMove(std::size_t device, const GameAction& move, bool wroteIt) {
  if (!trace_.is_open()) return;
  GameRoomView& room = Room(device);
  nlohmann::ordered_json line;
  line["device"] = device + 1;
  line["uid"] = room.Session().userUid;
  line["Id"] = move.Id;
  line["Action"] = move.Action;
  line["CardId"] = move.CardId;
  line["Infos"] = move.Infos;
  line["wroteIt"] = wroteIt;
  line["table"] = TableJson(room.Session().Table());
  // The one part of the game that is this device's own: what it may answer
  // a stacked draw with.
  line["valueLimit"] = room.Session().limitedToValue;
  trace_ << line.dump() << '\n';
}

// Steps each bot once and reports. True means go on; false with an empty error means the games are
// done; false with a filled error means a bot cannot act. It runs no frame, so the caller must run
// one between calls for anything to change.
bool Party::Tick(std::string& error) {
  error.clear();
  // The devices start up on their first frame.
  for (AppInstance* device : devices_) {
    if (device->Client() == nullptr) return true;
  }
  if (videoLog_) {
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      videoLog_->Look("phone-" + std::to_string(Number(i) + 1), Room(i));
    }
  }
  // One snapshot of the room serves the whole tick; the shared pointer keeps it alive even if a
  // bot's step makes the device replace its model.
  const std::shared_ptr<const RoomModel> room = PartyRoom();
  for (auto& bot : bots_) {
    if (!bot) continue;
    // Set anew each tick, so raising games_ through SetGames is enough to make the bots go on
    // after a finished series.
    bot->startsGames = !assembling_ && room->GamesPlayed < games_;
    bot->Step();
  }
  TellSharedCodes();
  // gamesTold_ counts the results already printed, so each game is reported once. This comes
  // before the error check so that a game finished in the same tick is still told.
  for (; gamesTold_ < room->Games.size(); ++gamesTold_) {
    const PlayerScoreData& game = room->Games[gamesTold_];
    out_ << "game " << gamesTold_ + 1 << ": " << game.Name << " won " << game.Score << " points"
         << std::endl;
  }
  for (const auto& bot : bots_) {
    if (bot && !bot->CannotAct().empty()) return error = bot->CannotAct(), false;
  }
  // The score alone does not end the series: bots still on the result must first be back in a
  // waiting room, from which the next game or the leaving can start.
  if (room->GamesPlayed < games_) return true;
  // Over once every bot is back in its waiting room.
  return !EveryBot([this](std::size_t i) {
    return InWaitingRoom(i) && Room(i).RoomData.Get()->RoomState == "waiting";
  });
}

// Builds the report added to time-out and error messages. A device outside a room is described by
// the screen it shows, one inside by its view of the game, so that devices that disagree stand
// out. It needs running clients, as Room does.
std::string Party::Describe() const {
  std::string text;
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    GameRoomView& room = Room(i);
    ViewManager& views = devices_[i]->Client()->GetManager<ViewManager>();
    if (room.Self() == nullptr) {
      const auto* rooms = views.GetView<RoomOptionsView>();
      const auto* login = views.GetView<LoginView>();
      text +=
          "device " + std::to_string(i + 1) + ": " +
          (rooms != nullptr && rooms->IsShown()
               ? "room selection, state " + std::to_string(static_cast<int>(rooms->CurrentState()))
           : login != nullptr && login->IsShown()
               ? "login, state " + std::to_string(static_cast<int>(login->CurrentState()))
               : std::string("no screen")) +
          (bots_[i] && bots_[i]->GaveUp() ? ", its bot gave up" : "") + "\n";
      continue;
    }
    const RoomSession& session = room.Session();
    const GameTable& table = session.Table();
    const GamePlayer* turn = table.Seat(session.CurrentTurn());
    text += "device " + std::to_string(i + 1) + ": state " +
            std::to_string(static_cast<int>(room.CurrentState())) + ", room " +
            room.RoomData.Get()->RoomState + ", " +
            std::to_string(room.RoomData.Get()->GameMoves.size()) + " moves, queue " +
            std::to_string(session.gameQueue.size()) + ", turn " +
            (turn != nullptr ? std::to_string(turn->AgoraId) : std::string("none")) +
            (session.IsLocalTurn() ? " (own)" : "") +
            (session.HasActedThisTurn() ? ", acted" : "") + ", active " +
            std::to_string(table.lastCardPlayed.Id) + ", limit \"" + session.limitedToValue +
            "\", ending \"" + session.endingState + "\"\n";
    if (const GamePlayer* local = session.LocalPlayer()) {
      text += "  hand:";
      for (const std::int32_t id : local->CardsData) text += " " + std::to_string(id);
      text += "\n";
    }
  }
  return text;
}

void Party::PrintLeaderboard() {
  const std::shared_ptr<const RoomModel> room = PartyRoom();
  // Both lists are filled in the same order, so a place returned by RankScores fits either. The
  // entries point into the room's scores and stay valid because `room` is held until the end.
  std::vector<std::int32_t> scores;
  std::vector<const PlayerScoreData*> entries;
  for (const auto& [id, entry] : room->Scores) {
    scores.push_back(entry.Score);
    entries.push_back(&entry);
  }
  out_ << "leaderboard after " << room->GamesPlayed << (room->GamesPlayed == 1 ? " game" : " games")
       << ":\n";
  int rank = 0;
  for (const std::size_t i : RankScores(scores)) {
    // The rank is simply counted up, so equal scores get successive ranks: two players with 30
    // points at the top are shown as 1 and 2.
    out_ << "  " << ++rank << ". " << entries[i]->Name << ": " << entries[i]->Score << " points\n";
  }
  out_.flush();
}

bool Party::DumpDatabase(const std::function<void()>& frame, std::string& error) {
  // Not asking for a dump counts as success.
  if (settings_.dumpDbFile.empty()) return true;
  // What the party's accounts may read: the share text, their room and each
  // one's own profile (nobody reads the whole tree).
  auto read = [&](AppInstance& device, const std::string& path, nlohmann::ordered_json& into) {
    backend_client::DatabaseReference reference = device.Backend().Root();
    std::size_t from = 0;
    // Walks the path one part at a time. For "gameRooms/123" the slash is at 9, giving
    // "gameRooms"; then from is 10, no slash is found, the minimum yields the length 13, and "123"
    // follows. from becomes 14 and the loop ends.
    while (from <= path.size()) {
      const std::size_t slash = std::min(path.find('/', from), path.size());
      reference = reference.Child(path.substr(from, slash - from));
      from = slash + 1;
    }
    Task<backend_client::Snapshot> value = reference.GetValue();
    // Await comes first: Failed is asked only of a task that has ended.
    if (!Await(value, device, frame) || value.Failed()) {
      error = Why(value, "reading " + path);
      return false;
    }
    into = value.Value().value;
    return true;
  };
  nlohmann::ordered_json tree;
  AppInstance& owner = *devices_[std::min(firstBot_, devices_.size() - 1)];
  const std::string code = PartyRoom()->RoomName;
  if (!read(owner, "shareText", tree["shareText"])) return false;
  // Each target is filled before the next key is added to the tree. Keep it so: this JSON type
  // stores its members in a vector, and an insertion may move them and leave older references
  // dangling.
  if (!read(owner, "gameRooms/" + code, tree["gameRooms"][code])) return false;
  for (AppInstance* device : devices_) {
    const auto user = Profiles(*device).signedInUser();
    // Each profile is read through its own device, as the account that may see it. A device with
    // nobody signed in is left out.
    if (user && !read(*device, "usersdata/" + user->uid, tree["usersdata"][user->uid]))
      return false;
  }
  // Opened only after the reads have succeeded, so a failed read does not truncate an earlier
  // dump.
  std::ofstream file(settings_.dumpDbFile);
  file << tree.dump(2) << '\n';
  if (!file) return error = "cannot write " + settings_.dumpDbFile.string(), false;
  return true;
}

// Sets up the services, then the devices, then the Party that plays on them. With a server no
// embedded service is made, and each device gets its own connection.
HeadlessParty::HeadlessParty(PartySettings settings, std::ostream& out, std::ostream& err)
    : clock_(std::make_shared<services::video::ManualClock>()) {
  std::optional<std::vector<net::ServerAddress>> server;
  if (!settings.server.empty()) {
    std::string error;
    server = net::ParseServerAddresses(settings.server, error);
  }
  if (!server) {
    services::backend::ServiceSettings backendSettings =
        GameBackendSettings(settings.dataDir / "services" / "backend");
    // Rules given in the settings replace the game's own; without them the game's stay.
    if (settings.backendRules) backendSettings.rules = settings.backendRules;
    backend_ = std::make_unique<services::backend::Service>(backendSettings);
    // The video service runs on a clock moved by hand in Frame, so its time follows the frames and
    // not the wall clock.
    video_ = std::make_unique<services::video::Service>(clock_, settings.seed);
  }
  std::vector<AppInstance*> devices;
  for (int i = 0; i < settings.devices; ++i) {
    AppInstanceSettings device;
    // The tag counts across processes and also names the data folder, so processes with different
    // firstNumber values can share one data directory without mixing their devices.
    device.platform.deviceTag = "phone-" + std::to_string(settings.firstNumber + i + 1);
    device.platform.dataFolder = settings.dataDir / device.platform.deviceTag;
    device.platform.assetsFolder = settings.resources;
    device.platform.randomSeed = settings.seed + static_cast<std::uint32_t>(i);
    // The tag is captured by copy because `device` ends with this round of the loop. The stream is
    // captured by reference and must outlive the devices.
    auto log = [&err, tag = device.platform.deviceTag](std::string_view text) {
      err << "[" << tag << "] " << text << "\n";
    };
    if (server) {
      net::ServerConnection::Settings connection = net::ServerConnection::Settings::ForNodes(*server);
      connection.trustedCertificateFile = settings.serverCertificate.string();
      connection.log = log;
      connections_.push_back(std::make_shared<net::ServerConnection>(connection));
      devices_.push_back(std::make_unique<AppInstance>(
          backend_client::Endpoint(connections_.back()),
          video_client::Endpoint(connections_.back(),
                                 video_client::MediaRoute{settings.janus, settings.iceAddress}),
          device));
    } else {
      devices_.push_back(std::make_unique<AppInstance>(*backend_, *video_, device));
    }
    // Party gets plain pointers; devices_ keeps the ownership.
    devices.push_back(devices_.back().get());
    // Every embedded backend operation runs when Frame says so, on this
    // thread; a server answers when it does.
    if (!server) devices.back()->Backend().HoldOperations(true);
    // The games and the leaderboard are the output; of the log, only what went wrong.
    devices.back()->Platform().Log().SetSink([log](const engine::LogLine& line) {
      // The room's game list is logged with every notification the room sends.
      // Who went offline and why is told, for the processes that watch a party.
      if ((line.level == engine::LogLevel::Info && !line.text.starts_with("onUserOffline: ")) ||
          line.text.starts_with("Games of room ")) {
        return;
      }
      log(line.text);
    });
  }
  // Nobody looks at a headless party unless someone draws its frames.
  settings.withoutPictures = !settings.afterFrame;
  // Must be copied before the next line moves the settings away.
  afterFrame_ = settings.afterFrame;
  party_ = std::make_unique<Party>(std::move(devices), std::move(settings), out);
  nextFrame_ = std::chrono::steady_clock::now();
}

// The party goes first because it holds plain pointers to the devices.
HeadlessParty::~HeadlessParty() {
  // Devices go before the services they use; a server's connections end
  // first, while the devices are there to hear of what failed.
  party_.reset();
  for (const auto& connection : connections_) connection->Close();
  devices_.clear();
}

// Passes over the devices until a whole pass ran nothing, since an operation of one device can
// cause new ones on another.
void HeadlessParty::SettleBackends() {
  for (bool ran = true; ran;) {
    ran = false;
    // The call stands left of `||` on purpose: the other way round, once one device had run
    // something the rest of the pass would be skipped.
    for (auto& device : devices_) ran = device->Backend().RunHeldOperations() || ran;
  }
}

// Advances the whole party by one frame. The devices run in a fixed order, each followed by its
// backend work, so an embedded party with the same seed plays out in the same order. Only a party
// on a server is paced; an embedded one runs as fast as it can.
void HeadlessParty::Frame() {
  for (auto& device : devices_) {
    // What the frame issues runs after it, and has ended before the next
    // device's frame.
    device->RunFrame(kFrameStep);
    SettleBackends();
  }
  // The channel service counts the devices' game time.
  clock_->Advance(std::chrono::milliseconds(1000 / 60));
  if (afterFrame_) afterFrame_();
  if (!connections_.empty()) KeepPace();
}

void HeadlessParty::KeepPace() {
  // The app's time limits count game time: while a request is out, a frame
  // takes as long as it says, so a slow network stays slow in game time too.
  // Otherwise (a bot thinks, cards fly, others play) time runs faster.
  const bool waiting = std::any_of(connections_.begin(), connections_.end(),
                                   [](const auto& connection) { return connection->Waiting() > 0; });
  // About 16.7 ms per frame while a request is out, about 1 ms (1/960 s) otherwise.
  const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(kFrameStep / (waiting ? 1.0 : kFastForward)));
  // Limits the backlog to one step, so a slow frame is not made up by a burst. Example with a step
  // of 16.7 ms: after a frame of 100 ms the due time would be 16.7 but becomes 83.3; the sleep
  // returns at once and the following frame is due at 100.
  nextFrame_ = std::max(nextFrame_ + step, std::chrono::steady_clock::now() - step);
  std::this_thread::sleep_until(nextFrame_);
}

// The first device stands for all, as Frame gives each the same number of steps.
double HeadlessParty::GameTime() const {
  return devices_.front()->Platform().Time().time;
}

// A storage problem is reported at once instead of letting the bots run into the ten-minute limit.
// On a server there is no backend here to ask.
bool HeadlessParty::Assemble(std::string& error) {
  if (const auto problem = backend_ ? backend_->StorageProblem() : std::nullopt) {
    error = "cannot use the party's database: " + problem->message;
    return false;
  }
  return party_->Assemble([this] { Frame(); }, error);
}

bool HeadlessParty::Leave(std::string& error) {
  return party_->Leave([this] { Frame(); }, error);
}

// `games` is the total since the party began, not a number of further games: calls with 1, 2, 3
// play one game each. The limit of 30 minutes of game time starts anew with each call.
bool HeadlessParty::PlayUntilGames(int games, std::string& error) {
  party_->SetGames(games);
  const double until = GameTime() + kGameTimeLimit;
  while (party_->Tick(error)) {
    if (GameTime() > until) {
      error = "the party got stuck\n" + party_->Describe();
      return false;
    }
    Frame();
  }
  // Tick has ended the loop: an empty error means that the games were played.
  if (error.empty()) return true;
  error += "\n" + party_->Describe();
  return false;
}

bool HeadlessParty::DumpDatabase(std::string& error) {
  return party_->DumpDatabase([this] { Frame(); }, error);
}

// Returns 2 for settings it cannot run, 1 when a stage fails and 0 when all is done. Results go to
// `out`, errors and timings to `err`, so the output can be compared between runs.
int RunHeadlessParty(const PartySettings& settings, std::ostream& out, std::ostream& err) {
  if (settings.bots != settings.devices) {
    err << "vesk: a headless party needs a bot on every device (--bots " << settings.devices
        << ")\n";
    return 2;
  }
  HeadlessParty party(settings, out, err);
  std::string error;
  if (!party.Assemble(error)) {
    err << "vesk: " << error << "\n";
    return 1;
  }
  const double start = party.GameTime();
  const auto realStart = std::chrono::steady_clock::now();
  // Asking for one game at a time gives each its own time limit; a single call for all games would
  // make them share one.
  for (int game = 1; game <= settings.games; ++game) {
    if (!party.PlayUntilGames(game, error)) {
      err << "vesk: " << error;
      return 1;
    }
  }
  const std::chrono::duration<double> real = std::chrono::steady_clock::now() - realStart;
  // The dump and the leaderboard read the room, so both must come before Leave, after which the
  // room may be deleted.
  if (!party.DumpDatabase(error)) {
    err << "vesk: " << error << "\n";
    return 1;
  }
  party.Leaderboard();
  if (!party.Leave(error)) {
    err << "vesk: " << error;
    return 1;
  }
  err << "vesk: " << settings.games << (settings.games == 1 ? " game, " : " games, ")
      << party.GameTime() - start << " s of game time in " << real.count() << " s\n";
  return 0;
}

}  // namespace vesk::tools
