#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vesk::bench {

// The vesk-server program run as a child of the benchmark, its standard
// output and error in files of a folder, so that its memory is its own to
// read. Stopped with SIGTERM when it goes (SIGKILL if it does not end in
// time), and reaped.
class ServerProgram {
 public:
  ServerProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& outputFolder);
  ~ServerProgram();
  ServerProgram(const ServerProgram&) = delete;
  ServerProgram& operator=(const ServerProgram&) = delete;

  // The port of its "listening on ADDRESS:PORT" line; 0 when it has not
  // said it within timeout or ended first.
  std::uint16_t WaitForPort(std::chrono::milliseconds timeout);
  // Its resident memory (VmRSS); 0 when it cannot be read.
  std::size_t ResidentBytes() const;
  // Its standard error so far, for a failure's message.
  std::string Errors() const;

 private:
  bool Ended();

  pid_t pid_ = -1;
  bool reaped_ = false;
  std::filesystem::path outputFile_;
  std::filesystem::path errorFile_;
};

}  // namespace vesk::bench
