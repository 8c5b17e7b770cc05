/*
 * Runs the server and player programs of a network test as child processes and compares the games
 * they traced. A ServerProcess reads its address from the server's own output, and the tests build
 * from it the URLs a CrossProcessParty hands to its players. The party has to start player 1
 * first, since the code the others join with comes from that player's output. While the games run,
 * the creator's trace file shows how far they are; Finish then gathers the exit codes, and
 * CompareTraces holds the other traces against player 1's.
 */
#include "tests/network/party_processes.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace vesk::testing {

namespace {

// Counts for each awaited line on its own: the server's address and the creator's room code.
constexpr std::chrono::seconds kStartTimeout{30};

}  // namespace

Launcher LaunchHere() {
  return [](int, const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const std::filesystem::path& outputFile, const std::filesystem::path& errorFile) {
    return std::make_unique<ChildProcess>(program, arguments, outputFile, errorFile);
  };
}

ServerProcess::ServerProcess(const std::filesystem::path& folder, const std::string& listen,
                             const std::vector<std::string>& extra, const Launcher& launch) {
  std::filesystem::create_directories(folder);
  std::vector<std::string> arguments{"--listen", listen, "--data-dir", (folder / "data").string()};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  // Shared by every ServerProcess of the test program, so a second server on the same folder logs
  // to server-2.out and leaves server-1.out alone. The data folder carries no number: a server
  // started again there gets the same one.
  static int run = 0;
  const std::string name = "server-" + std::to_string(++run);
  process_ = launch(0, VESK_SERVER_PROGRAM, arguments, folder / (name + ".out"),
                    folder / (name + ".err"));
  if (const auto line = process_->WaitForLine("listening on ", kStartTimeout)) {
    address_ = line->substr(std::string("listening on ").size());
  }
}

CrossProcessParty::CrossProcessParty(const std::filesystem::path& folder,
                                     const std::vector<std::string>& serverUrls, int players,
                                     int games,
                                     const std::vector<std::string>& extra,
                                     const Launcher& launch) {
  // Must be called in player order: Finish and CompareTraces take members_[i] to be player i + 1.
  auto start = [&](int number, const std::vector<std::string>& role) {
    const std::filesystem::path own = folder / ("player-" + std::to_string(number));
    std::filesystem::create_directories(own);
    // Players count from 1: with two URLs, players 1, 2 and 3 get entries 0, 1 and 0. The list
    // must not be empty, as its size is the divisor.
    const std::string& serverUrl = serverUrls.at(static_cast<std::size_t>(number - 1) % serverUrls.size());
    std::vector<std::string> arguments{"--headless", "--server", serverUrl, "--devices", "1",
                                       "--bots", "1", "--players", std::to_string(players),
                                       "--games", std::to_string(games), "--seed",
                                       std::to_string(number), "--trace",
                                       (own / "trace.jsonl").string(), "--data-dir", own.string()};
    arguments.insert(arguments.end(), role.begin(), role.end());
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    members_.push_back(PartyMember{
        launch(number, VESK_PROGRAM, arguments, own / "out.txt", own / "err.txt"),
        own / "trace.jsonl"});
  };
  start(1, {"--create"});
  const std::string shared = "Bot 1 shared room ";
  const auto line = members_.front().process->WaitForLine(shared, kStartTimeout);
  // Only the creator is in members_ then; the others are not started, as they have no room to
  // join.
  if (!line) {
    startError_ = "the creator shared no room code:\n" + members_.front().process->Errors();
    return;
  }
  const std::string code = line->substr(shared.size());
  for (int number = 2; number <= players; ++number) start(number, {"--join", code});
}

std::string CrossProcessParty::Finish(std::chrono::seconds timeout) {
  std::string problems;
  // One deadline for the whole party: with 300 seconds, if player 1 takes 200, the others have 100
  // left between them.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    ChildProcess& process = *members_[i].process;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Past the deadline the rest is negative; raised to 0 it still asks each remaining process for
    // its status.
    const std::optional<int> status = process.Wait(std::max(left, std::chrono::milliseconds(0)));
    // An empty status, a process still running, does not equal 0 and is reported below as "did not
    // end".
    if (status == 0) continue;
    problems += "player " + std::to_string(i + 1) +
                (status ? " exited with " + std::to_string(*status) : std::string(" did not end")) +
                "\n--- output\n" + process.Output() + "--- errors\n" + process.Errors() + "\n";
  }
  return problems;
}

// One line of the trace is one move. A file that does not exist yet cannot be opened and counts as
// 0.
std::size_t CrossProcessParty::MovesSoFar() const {
  std::ifstream trace(members_.front().trace);
  std::size_t lines = 0;
  for (std::string line; std::getline(trace, line);) ++lines;
  return lines;
}

bool CrossProcessParty::WaitForMoves(std::size_t moves) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (MovesSoFar() < moves && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Counts once more, so a move traced during the last sleep still counts.
  return MovesSoFar() >= moves;
}

std::vector<nlohmann::ordered_json> AgreedMoves(const std::filesystem::path& trace) {
  std::vector<nlohmann::ordered_json> moves;
  std::ifstream file(trace);
  for (std::string line; std::getline(file, line);) {
    // With exceptions off, a line that does not parse gives a discarded value, which is no object.
    // A line half written by a running player is skipped this way.
    const auto parsed = nlohmann::ordered_json::parse(line, nullptr, false);
    if (!parsed.is_object()) continue;
    nlohmann::ordered_json move;
    for (const char* key : {"Id", "Action", "CardId", "Infos", "table"}) {
      // Fields outside the list take no part in the comparison. A listed key that is missing stays
      // missing, so it differs from a trace that has it.
      if (parsed.contains(key)) move[key] = parsed[key];
    }
    moves.push_back(std::move(move));
  }
  return moves;
}

std::string CompareTraces(const std::vector<PartyMember>& members) {
  if (members.empty()) return "no players";
  const std::vector<nlohmann::ordered_json> first = AgreedMoves(members.front().trace);
  if (first.empty()) return "player 1 traced no move";
  for (std::size_t i = 1; i < members.size(); ++i) {
    const std::vector<nlohmann::ordered_json> other = AgreedMoves(members[i].trace);
    // Goes to the longer length, so a trace that stops early is a difference too: with 10 and 12
    // moves, m = 10 reports move 11 with "none" for player 1.
    for (std::size_t m = 0; m < std::max(first.size(), other.size()); ++m) {
      if (m < first.size() && m < other.size() && first[m] == other[m]) continue;
      std::ostringstream text;
      text << "players 1 and " << i + 1 << " differ at traced move " << m + 1 << " (of "
           << first.size() << " and " << other.size() << "):\n  "
           << (m < first.size() ? first[m].dump() : "none") << "\n  "
           << (m < other.size() ? other[m].dump() : "none");
      return text.str();
    }
  }
  return {};
}

}  // namespace vesk::testing
