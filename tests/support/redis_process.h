#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/child_process.h"

namespace vesk::testing {

// A redis-server of the test's own, on a free loopback port, keeping its
// append-only file in folder (no snapshots). Stopped when it goes.
class RedisProcess {
 public:
  // fsync: "always" or "everysec".
  explicit RedisProcess(std::filesystem::path folder, std::string fsync = "everysec");
  // Empty when it is ready; else why it did not start.
  const std::string& StartError() const { return startError_; }
  std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
  int Port() const { return port_; }
  // kill -9, then a start on the same port and folder, which replays the
  // append-only file.
  void Kill();
  void Start();
  ChildProcess& Process() { return *process_; }

 private:
  const std::filesystem::path folder_;
  const std::string fsync_;
  int port_ = 0;
  int runs_ = 0;
  std::unique_ptr<ChildProcess> process_;
  std::string startError_;
};

}  // namespace vesk::testing
