#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/child_process.h"

namespace vesk::testing {

// The party the network tests play: three bots, two games, and how long
// it may take at most.
inline constexpr int kPlayers = 3;
inline constexpr int kGames = 2;
inline constexpr std::chrono::seconds kPartyTimeout{300};

// Starts a program of the test as player `player` (0: the server); the
// default runs it here, a fault lab in that player's host.
using Launcher = std::function<std::unique_ptr<ChildProcess>(
    int player, const std::filesystem::path& program, const std::vector<std::string>& arguments,
    const std::filesystem::path& outputFile, const std::filesystem::path& errorFile)>;
Launcher LaunchHere();

// A vesk-server run by the test on a data folder of its own.
class ServerProcess {
 public:
  // listen: ADDR:PORT (port 0: a free one); extra: more arguments.
  ServerProcess(const std::filesystem::path& folder, const std::string& listen,
                const std::vector<std::string>& extra = {}, const Launcher& launch = LaunchHere());
  // Where it listens ("127.0.0.1:40123"); empty when it did not start.
  const std::string& Address() const { return address_; }
  ChildProcess& Process() { return *process_; }

 private:
  std::unique_ptr<ChildProcess> process_;
  std::string address_;
};

// One `vesk --headless --server` process of a party: one device and its bot.
struct PartyMember {
  std::unique_ptr<ChildProcess> process;
  std::filesystem::path trace;
};

// Bots in separate processes on one server: the first creates the room,
// the others join by the code it shared; each plays `games` games and
// writes its trace.
class CrossProcessParty {
 public:
  CrossProcessParty(const std::filesystem::path& folder, const std::string& serverUrl,
                    int players, int games, const std::vector<std::string>& extra = {},
                    const Launcher& launch = LaunchHere())
      : CrossProcessParty(folder, std::vector<std::string>{serverUrl}, players, games, extra,
                          launch) {}
  // Player n (from 1) is given serverUrls[(n - 1) % size]: on several nodes,
  // a list of them starting at its own.
  CrossProcessParty(const std::filesystem::path& folder, const std::vector<std::string>& serverUrls,
                    int players, int games, const std::vector<std::string>& extra = {},
                    const Launcher& launch = LaunchHere());
  // Empty when the room was made and everybody started; else what went wrong.
  const std::string& StartError() const { return startError_; }
  // Waits for every process; empty when each exited 0, else who did not
  // and what it wrote.
  std::string Finish(std::chrono::seconds timeout);
  // How many moves the room's creator has applied so far.
  std::size_t MovesSoFar() const;
  // Until the creator has applied `moves` (two minutes at most); false
  // when it has not.
  bool WaitForMoves(std::size_t moves) const;
  const std::vector<PartyMember>& Members() const { return members_; }

 private:
  std::vector<PartyMember> members_;
  std::string startError_;
};

// The moves of a trace file as every device must agree on them: Id, action,
// card, infos and the table after the move.
std::vector<nlohmann::ordered_json> AgreedMoves(const std::filesystem::path& trace);
// Empty when every trace holds the same moves; else the first difference.
std::string CompareTraces(const std::vector<PartyMember>& members);

}  // namespace vesk::testing
