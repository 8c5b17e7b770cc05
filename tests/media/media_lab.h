#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/network/party_processes.h"

namespace vesk::testing {

// A network namespace of the test's own for live video: libnice gathers no
// candidates on a loopback device, so one veth pair (not named veth*, which
// libnice skips) carries the loopback-range address 127.0.1.1 that Janus and
// every client's ICE agent use. Janus (scripts/janus.sh) runs in it when
// asked; programs started through Launch run in it too. Everything is
// stopped and the namespace and the lab's folder removed when the lab goes,
// whatever happened.
class MediaLab {
 public:
  static constexpr const char* kIceAddress = "127.0.1.1";

  explicit MediaLab(bool withJanus);
  ~MediaLab();
  MediaLab(const MediaLab&) = delete;
  MediaLab& operator=(const MediaLab&) = delete;

  // Why the lab cannot stand here (not root, no ip, Janus did not start);
  // empty when it stands.
  const std::string& Problem() const { return problem_; }
  // Where Janus listens inside the namespace (also when it is not running).
  std::string JanusUrl() const { return "ws://127.0.0.1:8188"; }
  const std::filesystem::path& Folder() const { return folder_; }
  // Starts programs inside the namespace.
  Launcher Launch() const;

 private:
  bool Run(const std::string& command);

  std::string name_;
  std::string problem_;
  std::filesystem::path folder_;
  bool janus_ = false;
};

}  // namespace vesk::testing
