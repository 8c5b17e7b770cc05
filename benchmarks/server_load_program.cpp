#include "benchmarks/server_load_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace vesk::bench {

namespace {

constexpr std::chrono::seconds kStopTimeout{10};
constexpr std::chrono::milliseconds kPoll{20};

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ServerProgram::ServerProgram(const std::filesystem::path& program,
                             const std::vector<std::string>& arguments,
                             const std::filesystem::path& outputFolder)
    : outputFile_(outputFolder / "server.out"), errorFile_(outputFolder / "server.err") {
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
}

ServerProgram::~ServerProgram() {
  if (pid_ <= 0 || Ended()) return;
  kill(pid_, SIGTERM);
  for (auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
       !Ended() && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(kPoll);
  }
  if (!Ended()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool ServerProgram::Ended() {
  if (!reaped_ && waitpid(pid_, nullptr, WNOHANG) == pid_) reaped_ = true;
  return reaped_;
}

std::uint16_t ServerProgram::WaitForPort(std::chrono::milliseconds timeout) {
  const std::string prefix = "listening on ";
  for (auto deadline = std::chrono::steady_clock::now() + timeout;
       pid_ > 0 && std::chrono::steady_clock::now() < deadline;) {
    std::istringstream output(ReadAll(outputFile_));
    for (std::string line; std::getline(output, line);) {
      if (line.starts_with(prefix)) {
        return static_cast<std::uint16_t>(std::stoul(line.substr(line.rfind(':') + 1)));
      }
    }
    if (Ended()) break;
    std::this_thread::sleep_for(kPoll);
  }
  return 0;
}

std::size_t ServerProgram::ResidentBytes() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) * 1024;  // in kB
  }
  return 0;
}

std::string ServerProgram::Errors() const {
  return ReadAll(errorFile_);
}

}  // namespace vesk::bench
