#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "benchmarks/server_load_client.h"

namespace vesk::bench {

constexpr std::size_t kRooms = 1000;
constexpr std::size_t kDevices = 5;  // in each room
// The longest game the rooms play.
constexpr int kLongGame = 300;
// Threads of the load client: the devices of one room share one.
constexpr unsigned kClientThreads = 4;
constexpr std::chrono::seconds kSetupTimeout{120};

// A move as the game writes it into its room's log, n its index there.
nlohmann::ordered_json Move(int n);

// A count that threads raise and lower and another waits to see at zero.
class Countdown {
 public:
  void Add(std::size_t n = 1) {
    std::lock_guard lock(mutex_);
    count_ += n;
  }
  void Done() {
    std::lock_guard lock(mutex_);
    if (--count_ == 0) zero_.notify_all();
  }
  bool WaitForZero(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return zero_.wait_for(lock, timeout, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable zero_;
  std::size_t count_ = 0;
};

// What the benchmarks need of a message from the server: an answer's id
// and whether it succeeded, or a notification's seq. Read from the first
// members, which the server writes first; any other message is parsed
// whole.
struct Received {
  enum class Kind { kAnswer, kNotification, kOther };
  Kind kind = Kind::kOther;
  std::uint64_t number = 0;  // an answer's id, a notification's seq
  bool ok = false;
};

Received Hear(std::string_view text);

// One write of a room's writer, as its devices see it.
struct Write {
  Clock::time_point sent;
  bool move = false;      // else the removal of a finished game's log
  std::size_t heard = 0;  // devices notified of it
  bool answered = false;
};

// What a benchmark does with the rooms' writes, on the room's thread.
class Observer {
 public:
  virtual ~Observer() = default;
  // The write's notification reached the last of the room's devices.
  virtual void Heard(std::size_t room, const Write& write, Clock::time_point at) = 0;
  // Its answer reached the writer.
  virtual void Answered(std::size_t room, const Write& write, Clock::time_point at, bool ok) = 0;
};

// kRooms rooms of kDevices devices on one server, each device a connection
// signed in to an account of its own and subscribed to its room,
// rooms/<r>; the room's first device is its writer. Each room's devices
// share a thread of the load client, which keeps the room's state.
class Rooms {
 public:
  explicit Rooms(std::uint16_t port) : Rooms(std::vector<std::uint16_t>{port}) {}
  // Devices spread over the nodes of one backend: device c on ports[c % size],
  // so that a room's writer and its other devices are on different nodes;
  // or, roomsTogether, every device of room r on ports[r % size].
  explicit Rooms(std::vector<std::uint16_t> ports, bool roomsTogether = false);
  ~Rooms();
  Rooms(const Rooms&) = delete;
  Rooms& operator=(const Rooms&) = delete;

  // Why the set-up failed, or the first fault seen since (an answer out of
  // order, a gap in a subscription's seq); empty if none.
  std::string Problem() const;

  // Set while no write is under way.
  void Watch(Observer* observer) { observer_.store(observer); }

  // Every room begins a game of gameMoves moves (at most kLongGame) part
  // played: room r's log is written with 1 + r * (gameMoves - 1) / kRooms
  // moves, so that the logs are spread evenly over a game whatever the
  // length of the run, as on a server whose parties began at different
  // times; they stay so while the rooms play games of that length, so that
  // a later call with the same length changes nothing. Then the server is
  // left alone for a moment: for some 200 ms after a burst like this one
  // its next write waits. While no write is under way; false when the logs
  // were not all written in time.
  bool NewGames(int gameMoves);

  // The room's writer writes its next move, after removing the log when it
  // holds a whole game, as the end of a game does. Any thread.
  void Play(std::size_t room);

  // Until every write so far is answered and heard by every device of its
  // room; false when that takes longer than timeout.
  bool Quiet(std::chrono::milliseconds timeout) { return writing_.WaitForZero(timeout); }

 private:
  using AnswerHandler = std::function<void(bool ok, Clock::time_point at)>;

  struct Device {
    std::uint64_t lastId = 0;
    std::deque<std::pair<std::uint64_t, AnswerHandler>> asked;
    std::uint64_t notifications = 0;
  };
  struct Room {
    std::string path;
    int logged = 0;  // moves in its log
    // Not yet answered and heard by every device.
    std::deque<Write> writes;
    // Writes before writes.front(), since the devices subscribed.
    std::uint64_t retired = 0;
  };

  void Fault(std::string problem);
  // Sends a request (its members but the id) on the device's thread.
  void Ask(std::size_t c, const std::string& members, AnswerHandler answered,
           Clock::time_point* sent = nullptr);
  // Sends the request members(c) makes on every device it makes one for,
  // all at once, and waits for their answers.
  bool AskAll(const std::string& what,
              const std::function<std::optional<std::string>(std::size_t)>& members);
  void OnMessage(std::size_t c, std::string_view text, Clock::time_point at);
  // On the room's thread.
  void WriteHere(std::size_t r, const std::string& path, const std::string& value, bool move);
  void Retire(Room& room);

  std::vector<Device> devices_;
  std::vector<Room> rooms_;
  std::vector<std::string> moveTexts_;
  int gameMoves_ = 0;  // none dealt yet
  std::atomic<Observer*> observer_{nullptr};
  Countdown writing_;
  mutable std::mutex problemMutex_;
  std::string problem_;
  // Last, so that its threads end before what its handlers use.
  LoadClient client_;
};

}  // namespace vesk::bench
