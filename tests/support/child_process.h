#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vesk::testing {

// A program the test runs, its standard output and error going to files of
// the test. Killed (SIGKILL) and reaped when it goes, if still running.
class ChildProcess {
 public:
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& outputFile, const std::filesystem::path& errorFile);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // Its process id; -1 when it did not start.
  pid_t Pid() const { return pid_; }
  // The first line of its output starting with prefix, once it is there;
  // none when it has not come within timeout or the program ended first.
  std::optional<std::string> WaitForLine(const std::string& prefix,
                                         std::chrono::milliseconds timeout);
  // Its exit status (128 + signal for a signal) once it ended; none when it
  // is still running after timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  void Signal(int signal);
  std::string Output() const;
  std::string Errors() const;

 private:
  bool Reap(bool block);

  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path outputFile_;
  std::filesystem::path errorFile_;
};

}  // namespace vesk::testing
