/*
 * Starts a program with posix_spawn, its two output streams going to files, and follows it by
 * polling. Reap alone collects the exit status; once it has filled status_, the pid is no longer
 * waited for or signalled. WaitForLine and Wait repeat a non-blocking Reap every 20 ms until they
 * have their answer or the deadline passes. Output and Errors read the files, so they still work
 * after the program has ended.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace vesk::testing {

namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& outputFile,
                           const std::filesystem::path& errorFile)
    : outputFile_(outputFile), errorFile_(errorFile) {
  // argv points into these strings, so the vector must be complete before the pointers are taken
  // and must outlive the spawn. The program's path goes first, as argv[0].
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // posix_spawn returns an error number and may leave pid_ unspecified on failure, so it is set
  // back to the -1 that the other methods test for.
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
}

bool ChildProcess::Reap(bool block) {
  if (status_) return true;
  if (pid_ <= 0) return false;
  int raw = 0;
  if (waitpid(pid_, &raw, block ? 0 : WNOHANG) != pid_) return false;
  // An exit with 3 gives 3; a death by SIGKILL (9) gives 128 + 9 = 137.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return true;
}

std::optional<std::string> ChildProcess::WaitForLine(const std::string& prefix,
                                                     std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    std::istringstream output(Output());
    for (std::string line; std::getline(output, line);) {
      if (line.starts_with(prefix)) return line;
    }
    if (Reap(false) || std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!Reap(false)) {
    // Reap stays false for a program that did not start, so the pid test ends the wait at once.
    if (pid_ <= 0 || std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

void ChildProcess::Signal(int signal) {
  // Once reaped, the pid may belong to another process, hence the test of status_.
  if (pid_ > 0 && !status_) kill(pid_, signal);
}

std::string ChildProcess::Output() const {
  return ReadAll(outputFile_);
}

std::string ChildProcess::Errors() const {
  return ReadAll(errorFile_);
}

}  // namespace vesk::testing
