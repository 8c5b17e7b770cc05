/*
 * Runs the server as a child process, takes its port from the line it prints, and reads its memory
 * from Linux's /proc.
 */
#include "benchmarks/server_load_program.h"

#include <signal.h>

#include <fstream>

namespace vesk::bench {

namespace {

constexpr std::chrono::seconds kStopTimeout{10};

}  // namespace

ServerProgram::ServerProgram(const std::filesystem::path& program,
                             const std::vector<std::string>& arguments,
                             const std::filesystem::path& outputFolder)
    : process_(program, arguments, outputFolder / "server.out", outputFolder / "server.err") {}

ServerProgram::~ServerProgram() {
  // A clean stop first; the child process kills what is still running.
  process_.Signal(SIGTERM);
  process_.Wait(kStopTimeout);
}

std::uint16_t ServerProgram::WaitForPort(std::chrono::milliseconds timeout) {
  const std::optional<std::string> line = process_.WaitForLine("listening on ", timeout);
  if (!line) return 0;
  // The last colon is the one before the port, even when an IPv6 address has colons of its own.
  return static_cast<std::uint16_t>(std::stoul(line->substr(line->rfind(':') + 1)));
}

std::size_t ServerProgram::ResidentBytes() const {
  std::ifstream status("/proc/" + std::to_string(process_.Pid()) + "/status");
  for (std::string line; std::getline(status, line);) {
    // stoul skips the padding and stops at the unit: "VmRSS:  2048 kB" gives 2048 * 1024 = 2097152
    // bytes.
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) * 1024;  // in kB
  }
  return 0;
}

}  // namespace vesk::bench
