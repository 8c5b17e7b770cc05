/*
 * Builds a private network namespace for media tests, optionally starts Janus in it, and removes
 * both on destruction. Programs started through Launch run inside that namespace and so can reach
 * Janus. Construction stops at the first failed step and records it in problem_ instead of
 * throwing.
 */
#include "tests/media/media_lab.h"

#include <unistd.h>

#include <cstdlib>

namespace vesk::testing {

MediaLab::MediaLab(bool withJanus) {
  if (geteuid() != 0) {
    problem_ = "the media lab needs root (a network namespace)";
    return;
  }
  if (std::system("command -v ip >/dev/null") != 0) {
    problem_ = "the media lab needs ip (iproute2)";
    return;
  }
  // The name is set after the root and ip checks, and the destructor uses it as the sign that
  // there is something to clean up. It holds only the process id, so one process can have one lab
  // at a time.
  name_ = "vkmedia" + std::to_string(getpid());
  folder_ = std::filesystem::temp_directory_path() / name_;
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  const std::string in = "ip -n " + name_ + " ";
  // Loopback must be up because Janus listens for WebSockets on 127.0.0.1. Both veth ends are
  // raised, since one end has no carrier while its peer is down.
  const bool made = Run("ip netns add " + name_) && Run(in + "link set lo up") &&
                    Run(in + "link add mla type veth peer name mlb") &&
                    Run(in + "addr add " + kIceAddress + "/32 dev mla") &&
                    Run(in + "link set mla up") && Run(in + "link set mlb up") &&
                    Run("ip netns exec " + name_ +
                        " sysctl -qw net.ipv6.conf.all.disable_ipv6=1 "
                        "net.ipv6.conf.default.disable_ipv6=1");
  if (!made) {
    problem_ = "the namespace could not be made (see the log above)";
    return;
  }
  if (!withJanus) return;
  if (std::system("command -v janus >/dev/null") != 0) {
    problem_ = "the media lab needs janus";
    return;
  }
  janus_ = Run("ip netns exec " + name_ + " " + VESK_JANUS_SCRIPT + " start " +
               (folder_ / "janus").string() + " --ip " + kIceAddress +
               " --ws-ip 127.0.0.1 --interface mla >/dev/null");
  if (!janus_) problem_ = "Janus did not start: see " + (folder_ / "janus" / "janus.log").string();
}

MediaLab::~MediaLab() {
  // Janus is stopped through its script first, before the remaining processes are killed.
  if (janus_) Run(std::string(VESK_JANUS_SCRIPT) + " stop " + (folder_ / "janus").string());
  if (!name_.empty()) {
    // Whatever still runs in the namespace goes with it.
    Run("ip netns pids " + name_ + " 2>/dev/null | xargs -r kill -9");
    Run("ip netns delete " + name_ + " 2>/dev/null");
    // The overload taking an error code reports failure without throwing, which matters in a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

Launcher MediaLab::Launch() const {
  // The name is copied, so the launcher holds no reference to the lab, but it works only while the
  // namespace exists.
  return [name = name_](
             int, const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::filesystem::path& outputFile, const std::filesystem::path& errorFile) {
    std::vector<std::string> inside{"netns", "exec", name, program.string()};
    inside.insert(inside.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>("/usr/sbin/ip", inside, outputFile, errorFile);
  };
}

bool MediaLab::Run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

}  // namespace vesk::testing
