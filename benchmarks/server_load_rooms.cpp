// The rooms of the server's load benchmarks: their set-up, their writes
// and what their devices hear of them.
#include "benchmarks/server_load_rooms.h"

#include <charconv>
#include <memory>
#include <thread>

namespace vesk::bench {

namespace {

using Json = nlohmann::ordered_json;

// How long the server is left alone after a burst of whole logs.
constexpr std::chrono::milliseconds kSettle{500};

// On success text is left just after the number: {"id":42,"ok":true} with the prefix {"id": gives
// 42 and leaves ,"ok":true}. Without the prefix text is unchanged, but when no number follows the
// prefix has already been removed.
std::optional<std::uint64_t> NumberAfter(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  text.remove_prefix(prefix.size());
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return number;
}

}  // namespace

Received Hear(std::string_view text) {
  // The quick checks consume this copy of the view, so text is still whole for the parser below.
  std::string_view rest = text;
  if (const auto id = NumberAfter(rest, R"({"id":)")) {
    if (rest.starts_with(R"(,"ok":true)")) return {Received::Kind::kAnswer, *id, true};
    if (rest.starts_with(R"(,"ok":false)")) return {Received::Kind::kAnswer, *id, false};
  } else if (NumberAfter(rest, R"({"sub":)")) {
    if (const auto seq = NumberAfter(rest, R"(,"seq":)")) {
      return {Received::Kind::kNotification, *seq};
    }
  }
  // Parsing without exceptions: malformed text gives a discarded value, which is no object and so
  // comes back as kOther.
  const Json message = Json::parse(text, nullptr, false);
  if (!message.is_object()) return {};
  if (message.contains("id") && message["id"].is_number_unsigned()) {
    return {Received::Kind::kAnswer, message["id"].get<std::uint64_t>(),
            message.value("ok", false) == true};
  }
  if (message.contains("sub") && message.contains("seq") && message["seq"].is_number_unsigned()) {
    return {Received::Kind::kNotification, message["seq"].get<std::uint64_t>()};
  }
  return {};
}

// The card ids repeat every 60 moves within 40 to 99: move 65 has 40 + 5 = 45. Infos is itself
// JSON held in a string, so its quotes are escaped when the move is dumped.
Json Move(int n) {
  return {{"Id", n},
          {"CardId", 40 + n % 60},
          {"Action", "PlayCard"},
          {"Infos", "{\"color\":\"red\",\"next\":1}"},
          {"InProgress", false}};
}

// Connects all devices, then creates the accounts, the rooms and the subscriptions, each step
// waiting for the one before. A failure does not throw: it is left for Problem() to tell, and the
// steps after it are skipped.
Rooms::Rooms(std::vector<std::uint16_t> ports, bool roomsTogether)
    : devices_(kRooms * kDevices),
      rooms_(kRooms),
      client_(std::move(ports), kRooms * kDevices,
              {.threads = kClientThreads, .group = kDevices, .groupsTogether = roomsTogether},
              [this](std::size_t c, std::string_view text, Clock::time_point at) {
                OnMessage(c, text, at);
              }) {
  // Built once, so that a move written during a measurement costs no JSON work.
  for (int n = 0; n < kLongGame; ++n) moveTexts_.push_back(Move(n).dump());
  for (std::size_t r = 0; r < kRooms; ++r) rooms_[r].path = "rooms/" + std::to_string(r);
  if (!client_.Open(kSetupTimeout)) {
    Fault("only " + std::to_string(client_.OpenCount()) + " of " + std::to_string(client_.Size()) +
          " devices were welcomed");
    return;
  }
  const auto account = [](std::size_t c) -> std::optional<std::string> {
    return R"("op":"createAccount","email":"device)" + std::to_string(c) +
           R"(@example.com","password":"secret-1")";
  };
  const auto room = [this](std::size_t c) -> std::optional<std::string> {
    // Only the first device of each room, its writer, makes this request; AskAll passes over the
    // others.
    if (c % kDevices != 0) return std::nullopt;
    return R"("op":"write","path":")" + rooms_[c / kDevices].path +
           R"(","value":{"RoomState":"playing"})";
  };
  const auto subscription = [this](std::size_t c) -> std::optional<std::string> {
    return R"("op":"subscribe","path":")" + rooms_[c / kDevices].path + "\"";
  };
  // The rooms are there before the subscriptions, which start from them.
  if (!AskAll("createAccount", account) || !AskAll("the rooms' first write", room)) return;
  AskAll("subscribe", subscription);
}

Rooms::~Rooms() {
  client_.CloseAll(std::chrono::seconds(10));
}

std::string Rooms::Problem() const {
  std::lock_guard lock(problemMutex_);
  return problem_;
}

bool Rooms::NewGames(int gameMoves) {
  // The logs already are spread over games of this length, and Play keeps them so.
  if (gameMoves == gameMoves_) return true;
  gameMoves_ = gameMoves;
  for (std::size_t r = 0; r < kRooms; ++r) {
    client_.Post(r * kDevices, [this, r] {
      Room& room = rooms_[r];
      // For games of 300 moves, room 0 starts with 1 move, room 500 with 1 + 500 * 299 / 1000 =
      // 150, and room 999 with 299.
      room.logged = 1 + static_cast<int>(r * static_cast<std::size_t>(gameMoves_ - 1) / kRooms);
      std::string log = "[";
      for (int n = 0; n < room.logged; ++n) log += (n > 0 ? "," : "") + moveTexts_[n];
      // The whole log goes out as one array in a single write, marked as no move.
      WriteHere(r, room.path + "/GameMoves", log + "]", false);
    });
  }
  if (!Quiet(kSetupTimeout)) return false;
  std::this_thread::sleep_for(kSettle);
  return true;
}

// NewGames must have come first: it sets gameMoves_, the bound that keeps logged within
// moveTexts_.
void Rooms::Play(std::size_t room) {
  client_.Post(room * kDevices, [this, room] {
    Room& at = rooms_[room];
    // In a game of 300 moves the indices are 0 to 299; the next call finds logged at 300, removes
    // the log and writes move 0 right after, without waiting for the removal's answer.
    if (at.logged == gameMoves_) {
      WriteHere(room, at.path + "/GameMoves", "null", false);
      at.logged = 0;
    }
    WriteHere(room, at.path + "/GameMoves/" + std::to_string(at.logged), moveTexts_[at.logged],
              true);
    ++at.logged;
  });
}

void Rooms::Fault(std::string problem) {
  std::lock_guard lock(problemMutex_);
  // The first fault is kept, since later ones may only follow from it.
  if (problem_.empty()) problem_ = std::move(problem);
}

// Must run on the device's thread, as neither lastId nor asked has a lock. Ids start at 1 and rise
// by one, and answers are expected in that order.
void Rooms::Ask(std::size_t c, const std::string& members, AnswerHandler answered,
                Clock::time_point* sent) {
  Device& device = devices_[c];
  const std::uint64_t id = ++device.lastId;
  std::string text = "{\"id\":" + std::to_string(id) + "," + members + "}";
  // Queued and timed before Send, which on this thread starts the write at once.
  device.asked.emplace_back(id, std::move(answered));
  if (sent) *sent = Clock::now();
  client_.Send(c, std::move(text));
}

bool Rooms::AskAll(const std::string& what,
                   const std::function<std::optional<std::string>(std::size_t)>& members) {
  struct Tally {
    Countdown answers;
    std::atomic<std::size_t> refused{0};
  };
  // Shared with the answer handlers, which can still run after this function has given up waiting
  // and returned.
  const auto tally = std::make_shared<Tally>();
  for (std::size_t c = 0; c < devices_.size(); ++c) {
    std::optional<std::string> request = members(c);
    if (!request) continue;
    // Counted before it is posted, so that its answer can never lower the count first. The wait
    // starts only when every request has been counted.
    tally->answers.Add();
    client_.Post(c, [this, c, tally, request = std::move(*request)] {
      Ask(c, request, [tally](bool ok, Clock::time_point) {
        // Raised before Done(), so that the waiting thread sees every refusal once the count is
        // zero.
        if (!ok) ++tally->refused;
        tally->answers.Done();
      });
    });
  }
  if (!tally->answers.WaitForZero(kSetupTimeout)) {
    Fault(what + ": not every answer came in time");
    return false;
  }
  if (tally->refused > 0) {
    Fault(what + ": " + std::to_string(tally->refused.load()) + " refused");
    return false;
  }
  return true;
}

// Runs on the thread of the device's room, so that the room's state needs no lock though five
// connections feed it.
void Rooms::OnMessage(std::size_t c, std::string_view text, Clock::time_point at) {
  const Received heard = Hear(text);
  Device& device = devices_[c];
  if (heard.kind == Received::Kind::kAnswer) {
    if (device.asked.empty() || device.asked.front().first != heard.number) {
      return Fault("an answer out of order: " + std::string(text));
    }
    // Taken off the queue before it is called, so that a handler which sends another request finds
    // the queue up to date.
    const AnswerHandler answered = std::move(device.asked.front().second);
    device.asked.pop_front();
    answered(heard.ok, at);
  } else if (heard.kind == Received::Kind::kNotification) {
    // Each device must see seq 1, 2, 3 and so on, without gap or repeat.
    if (heard.number != ++device.notifications) {
      return Fault("a gap in a subscription's notifications: " + std::string(text));
    }
    // The devices hear of their room's writes in the order they were made.
    Room& room = rooms_[c / kDevices];
    // Seq 1 is write 0. With retired at 7 and three writes pending (7, 8 and 9), seq 9 means write
    // 8, found at index 1.
    const std::uint64_t write = heard.number - 1;
    if (write < room.retired || write - room.retired >= room.writes.size()) {
      return Fault("a notification of no write: " + std::string(text));
    }
    Write& heardOf = room.writes[write - room.retired];
    // Exactly equal, so the observer is told once, by the last of the five devices. It is called
    // before Retire, which may destroy the write.
    if (++heardOf.heard == kDevices) {
      if (Observer* observer = observer_.load()) observer->Heard(c / kDevices, heardOf, at);
    }
    Retire(room);
  } else {
    Fault("an unexpected message: " + std::string(text));
  }
}

void Rooms::WriteHere(std::size_t r, const std::string& path, const std::string& value, bool move) {
  Room& room = rooms_[r];
  // Counts from the room's first write and so stays valid while the front of the deque is removed,
  // as an index would not.
  const std::uint64_t number = room.retired + room.writes.size();
  writing_.Add();
  room.writes.push_back({Clock::time_point(), move});
  // The pointer to sent is used only during this call, to stamp the time just before the text goes
  // out.
  Ask(
      r * kDevices, R"("op":"write","path":")" + path + R"(","value":)" + value,
      [this, r, number](bool ok, Clock::time_point at) {
        Room& room = rooms_[r];
        // Still in the deque, because a write cannot retire before it is answered: number 12 with
        // 10 retired is at index 2.
        Write& write = room.writes[number - room.retired];
        write.answered = true;
        if (Observer* observer = observer_.load()) observer->Answered(r, write, at, ok);
        Retire(room);
      },
      &room.writes.back().sent);
}

// The answer and the last notification may come in either order, so both paths call this. Writes
// leave from the front only: one that is complete waits behind an older one that is not, which
// keeps number - retired a correct index. Each one leaving lowers the count that Quiet waits on.
void Rooms::Retire(Room& room) {
  while (!room.writes.empty() && room.writes.front().answered &&
         room.writes.front().heard == kDevices) {
    room.writes.pop_front();
    ++room.retired;
    writing_.Done();
  }
}

}  // namespace vesk::bench
