#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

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
  std::string Errors() const { return process_.Errors(); }

 private:
  testing::ChildProcess process_;
};

}  // namespace vesk::bench
