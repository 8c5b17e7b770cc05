#include "tests/support/redis_process.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace vesk::testing {

namespace {

using namespace std::chrono_literals;

// A port nobody listens on now: the kernel's pick for a socket of our own.
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

}  // namespace

RedisProcess::RedisProcess(std::filesystem::path folder, std::string fsync)
    : folder_(std::move(folder)), fsync_(std::move(fsync)) {
  std::filesystem::create_directories(folder_);
  // Another program may take the port between the pick and the start.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreeLoopbackPort();
    Start();
    if (startError_.empty()) return;
  }
}

void RedisProcess::Start() {
  const std::string name = "redis-" + std::to_string(++runs_);
  process_ = std::make_unique<ChildProcess>(
      "/usr/bin/redis-server",
      std::vector<std::string>{"--port", std::to_string(port_), "--bind", "127.0.0.1", "--dir",
                               folder_.string(), "--save", "", "--appendonly", "yes",
                               "--appendfsync", fsync_, "--daemonize", "no", "--protected-mode",
                               "yes", "--logfile", ""},
      folder_ / (name + ".out"), folder_ / (name + ".err"));
  startError_.clear();
  if (!process_->Started()) {
    startError_ = "redis-server did not start";
    return;
  }
  // Redis says so in a line that does not begin with it.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (process_->Output().find("Ready to accept connections") == std::string::npos) {
    if (process_->Wait(20ms) || std::chrono::steady_clock::now() > deadline) {
      startError_ = "redis-server is not ready:\n" + process_->Output() + process_->Errors();
      return;
    }
  }
}

void RedisProcess::Kill() {
  process_->Signal(SIGKILL);
  process_->Wait(10s);
}

}  // namespace vesk::testing
