// The vesk-server program as an operator runs it: its one line once it
// listens, its exit codes, a clean stop on a signal, a damaged database,
// and an answered write that survives kill -9.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/command_line.h"
#include "tests/server/test_client.h"
#include "tests/services/backend/temp_folder.h"

// POSIX leaves it to the program to declare this; it hands the test's own environment to the
// server.
extern char** environ;

namespace vesk::testing {
namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// One run of the program with its standard output and error in pipes.
class Program {
 public:
  // Starts the program at once. If the pipes or the start fail, pid_ is left at 0 and the
  // destructor has no process to end.
  explicit Program(const std::vector<std::string>& args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These run in the child, in the order they were added: the write ends become its outputs 1
    // and 2, and the read ends, which belong to the test, are closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<std::string> line{VESK_SERVER_PROGRAM};
    line.insert(line.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of line, so line must be complete before they are taken
    // and must live until the start is done.
    for (std::string& arg : line) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // posix_spawn returns an error number and may leave pid_ undefined when it fails, hence the
    // reset to 0.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    // With a write end still open here, reading would never come to the end of the output after
    // the program is gone.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Program() {
    // Kills and reaps a program that was not waited for, so a test that stops at a failed ASSERT
    // leaves none running. Once exit_ is set the process has been reaped, and its number may
    // belong to another.
    if (pid_ > 0 && !exit_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }

  // The first line of standard output; none when none comes in time.
  std::optional<std::string> FirstLine(std::chrono::milliseconds timeout = TestClient::kWait) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      // The text stays in out, so asking again gives the same line, and whatever came after it is
      // kept for the checks of the whole output.
      const std::size_t end = out.find('\n');
      if (end != std::string::npos) return out.substr(0, end);
      if (!ReadSome(out_, out, deadline)) break;
    }
    return std::nullopt;
  }
  // The port of a "listening on 127.0.0.1:PORT" line.
  std::uint16_t Port() {
    const std::optional<std::string> line = FirstLine();
    if (!line || line->rfind("listening on 127.0.0.1:", 0) != 0) return 0;
    return static_cast<std::uint16_t>(std::stoi(line->substr(line->rfind(':') + 1)));
  }

  void Signal(int signal) { kill(pid_, signal); }
  // The exit code, reading what is left of both outputs; none when it does
  // not end in time (or ends by a signal).
  std::optional<int> Exit(std::chrono::milliseconds timeout = TestClient::kWait) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!exit_ && Clock::now() < deadline) {
      int status = 0;
      // Asks without blocking, every 10 ms, so that a program that hangs costs the test no more
      // than the timeout.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // An end by a signal is kept as -1: the caller is told none, but the destructor still
        // knows that the process was reaped.
        exit_ =
            WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::optional<int>(-1);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A deadline of now makes each read take only what is already in the pipe, so this ends even
    // if the program still runs.
    while (ReadSome(out_, out, Clock::now())) {
    }
    while (ReadSome(err_, err, Clock::now())) {
    }
    if (!exit_ || *exit_ < 0) return std::nullopt;
    return exit_;
  }

  // Filled only by FirstLine, Port and Exit, so it is whole only after Exit; err is filled by Exit
  // alone.
  std::string out;
  std::string err;

 private:
  // Appends what fd has by the deadline; false at its end or the deadline.
  static bool ReadSome(int fd, std::string& into, Clock::time_point deadline) {
    pollfd ready{fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A time already past becomes 0, since poll takes a negative one as waiting for ever. When the
    // other end is closed poll reports that too, and the read then gets 0 bytes, which is the end.
    if (poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(0, left.count()))) <= 0)
      return false;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  pid_t pid_ = 0;
  int out_ = -1;
  int err_ = -1;
  std::optional<int> exit_;
};

class ProgramTest : public ::testing::Test {
 protected:
  // Port 0 lets the system pick a free one, which the test learns from Port(). The data folder is
  // the same for every run within a test, so a second run finds what the first one left.
  std::vector<std::string> Args() const {
    return {"--listen", "127.0.0.1:0", "--data-dir", (folder_.Path() / "data").string()};
  }
  TempFolder folder_;
};

TEST_F(ProgramTest, BadArgumentsSayWhatIsWrongThenTheUsageAndExitCode2) {
  const std::string dir = (folder_.Path() / "data").string();
  const std::string config = (folder_.Path() / "vesk-server.conf").string();
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // program reads it. Its bad value is on the second line, the 2 in the message expected below.
  std::ofstream(config) << "data-dir = " << dir << "\nlisten = everywhere\n";
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // 70000 is above 65535, the highest port. As --version takes no value, the 2 after it is read as
  // an option of its own.
  const std::vector<Case> cases = {
      {{}, "--data-dir is needed"},
      {{"--data-dir"}, "--data-dir needs a value"},
      {{"--data-dir", dir, "--listen", "nowhere"}, "bad value for --listen: nowhere"},
      {{"--data-dir", dir, "--listen", "127.0.0.1:70000"}, "bad value for --listen: 127.0.0.1:70000"},
      {{"--data-dir", dir, "--tls-cert", "server.crt"}, "--tls-cert and --tls-key go together"},
      {{"--data-dir", dir, "--video-grace-ms", "soon"}, "bad value for --video-grace-ms: soon"},
      {{"--data-dir", dir, "--bogus", "1"}, "unknown option --bogus"},
      {{"--version", "2"}, "unknown option 2"},
      {{"--config", config}, config + ":2: bad value for listen: everywhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Program program(c.args);
    // Exit comes first because it is what fills out and err.
    EXPECT_EQ(program.Exit(), 2) << program.err;
    EXPECT_EQ(program.err, "vesk-server: " + c.says + "\n" + vesk::server::UsageText());
    EXPECT_TRUE(program.out.empty());
  }
}

TEST_F(ProgramTest, HelpAndVersionGoToStandardOutput) {
  Program help({"--help"});
  EXPECT_EQ(help.Exit(), 0);
  EXPECT_EQ(help.out, vesk::server::HelpText());
  Program version({"--version"});
  EXPECT_EQ(version.Exit(), 0);
  EXPECT_EQ(version.out.rfind("vesk-server ", 0), 0u) << version.out;
  // The first line break is the last character, so there is exactly one line.
  EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;
  EXPECT_EQ(help.err + version.err, "");
}

TEST_F(ProgramTest, ItSaysWhereItListensAndStopsCleanlyOnASignal) {
  Program version({"--version"});
  ASSERT_EQ(version.Exit(), 0);
  // The name and version without the line break, to be looked for in the program's log line below.
  const std::string name = version.out.substr(0, version.out.size() - 1);
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    Program program(Args());
    const std::uint16_t port = program.Port();
    ASSERT_NE(port, 0) << program.out << program.err;
    std::unique_ptr<TestClient> client = TestClient::Connect(port);
    ASSERT_TRUE(client);
    // The welcome shows that the server has this client before the signal goes out, so the close
    // that follows is the stop's doing.
    EXPECT_EQ(client->Hello()["welcome"], "vesk");
    program.Signal(signal);
    EXPECT_EQ(client->WaitForClose().code, 1001);
    EXPECT_EQ(program.Exit(), 0) << program.err;
    EXPECT_EQ(program.out, "listening on 127.0.0.1:" + std::to_string(port) + "\n")
        << "one line on standard output";
    EXPECT_NE(program.err.find("connection 1 from 127.0.0.1 opened"), std::string::npos);
    EXPECT_NE(program.err.find(name + " started on 127.0.0.1:" + std::to_string(port) +
                               " (ws), store SQLite, data folder " + Args().back() + "\n"),
              std::string::npos)
        << "one line with its version and settings: " << program.err;
  }
}

TEST_F(ProgramTest, AnAnsweredWriteSurvivesKillNine) {
  {
    // The inner block ends the first run before the second opens the same data folder.
    Program program(Args());
    const std::uint16_t port = program.Port();
    ASSERT_NE(port, 0) << program.err;
    std::unique_ptr<TestClient> client = TestClient::Connect(port);
    ASSERT_TRUE(client);
    client->Hello();
    const Json account = client->Ask(
        {{"op", "createAccount"}, {"email", "tom@example.com"}, {"password", "secret-1"}});
    ASSERT_EQ(account["ok"], true) << account.dump();
    // The game's rules let an account write its own profile.
    const Json saved = client->Ask({{"op", "write"},
                                    {"path", "usersdata/" + account["uid"].get<std::string>()},
                                    {"value", {{"Username", "Tom"}}}});
    ASSERT_EQ(saved["ok"], true) << saved.dump();
    // SIGKILL cannot be caught, so the program gets no chance to write anything more; what the
    // second run finds was written before.
    program.Signal(SIGKILL);
    // Waiting here also reaps the process, so it is surely gone before the next start.
    EXPECT_FALSE(program.Exit()) << "killed, not ended";
  }
  Program again(Args());
  const std::uint16_t port = again.Port();
  ASSERT_NE(port, 0) << again.err;
  std::unique_ptr<TestClient> client = TestClient::Connect(port);
  ASSERT_TRUE(client);
  client->Hello();
  const Json signedIn =
      client->Ask({{"op", "signIn"}, {"email", "tom@example.com"}, {"password", "secret-1"}});
  // The account has to survive as well, or there would be no signing in to read the profile.
  ASSERT_EQ(signedIn["ok"], true) << signedIn.dump();
  const Json read =
      client->Ask({{"op", "read"}, {"path", "usersdata/" + signedIn["uid"].get<std::string>()}});
  EXPECT_EQ(read["value"], Json({{"Username", "Tom"}}));
  again.Signal(SIGTERM);
  EXPECT_EQ(client->WaitForClose().code, 1001);
  EXPECT_EQ(again.Exit(), 0);
}

TEST_F(ProgramTest, ADamagedDatabaseIsOneLineAndExitCode1UntilRecovered) {
  // The folder must be there first, as opening a stream creates no folders. A file of nothing but
  // x lacks the header that SQLite looks for.
  std::filesystem::create_directories(folder_.Path() / "data");
  std::ofstream(folder_.Path() / "data" / "backend.sqlite3") << std::string(4096, 'x');
  Program damaged(Args());
  EXPECT_EQ(damaged.Exit(), 1);
  EXPECT_TRUE(damaged.out.empty());
  ASSERT_FALSE(damaged.err.empty());
  EXPECT_EQ(damaged.err.find('\n'), damaged.err.size() - 1) << damaged.err;
  EXPECT_EQ(damaged.err.rfind("vesk-server: cannot use the game's database: ", 0), 0u)
      << damaged.err;
  EXPECT_NE(damaged.err.find("--recover"), std::string::npos);

  // Run on the same damaged folder; a port in its first line shows that it got as far as
  // listening.
  std::vector<std::string> recovering = Args();
  recovering.push_back("--recover");
  Program recovered(recovering);
  EXPECT_NE(recovered.Port(), 0) << recovered.err;
  recovered.Signal(SIGTERM);
  EXPECT_EQ(recovered.Exit(), 0);
}

}  // namespace
}  // namespace vesk::testing
