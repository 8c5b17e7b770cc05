/*
 * Builds a small network out of Linux namespaces by running shell commands, then slows or cuts the
 * links of single hosts in it. The constructor joins each host to br0 by a veth pair and keeps
 * what stopped it in problem_. Start, Delay, Cut and Heal work on the names it made, so they need
 * a lab whose problem_ is empty. Delay notes the host in delayed_, which tells the destructor
 * whose helper processes to stop before the namespaces are deleted.
 */
#include "tests/network/fault_lab.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace vesk::testing {

namespace {

// The namespaces of one lab are named after it and its process: the
// bridge's "vesklab<pid>", the hosts' "vesklab<pid>h<n>", so that labs of
// several test processes stand side by side.
constexpr const char* kLab = "vesklab";

// Looks in these four folders and not in PATH; an empty string means no executable of that name is
// there.
std::string FindProgram(const std::string& name) {
  for (const char* folder : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
    const std::string path = std::string(folder) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// Gives 0 when the file is missing, empty or holds no number, so it can be polled while a process
// is still starting.
int PidIn(const std::filesystem::path& file) {
  std::ifstream in(file);
  int pid = 0;
  in >> pid;
  return pid;
}

}  // namespace

FaultLab::FaultLab(int clients) : hosts_(clients + 1) {
  if (geteuid() != 0) {
    problem_ = "the fault lab needs root (network namespaces)";
    return;
  }
  ip_ = FindProgram("ip");
  for (const char* tool : {"ip", "nft", "vde_switch", "wirefilter"}) {
    if (FindProgram(tool).empty()) {
      problem_ = std::string("the fault lab needs ") + tool;
      return;
    }
  }
  name_ = std::string(kLab) + std::to_string(getpid());
  folder_ = std::filesystem::temp_directory_path() / name_;
  std::filesystem::create_directories(folder_);

  const std::string& bridge = name_;
  // The chain of commands stops at the first failure, and made then keeps the host loop from
  // starting. The nft chain begins without rules and lets everything pass until Cut adds some.
  bool made = Run("ip netns add " + bridge) && Run("ip -n " + bridge + " link set lo up") &&
              Run("ip -n " + bridge + " link add br0 type bridge") &&
              Run("ip -n " + bridge + " link set br0 up") &&
              Run("ip netns exec " + bridge + " nft add table bridge lab") &&
              Run("ip netns exec " + bridge +
                  " nft add chain bridge lab cut '{ type filter hook forward priority 0; policy accept; }'");
  for (int host = 0; made && host < hosts_; ++host) {
    const std::string ns = Namespace(host);
    const std::string port = "p" + std::to_string(host);
    const std::string address = Address(host);
    // The peer end is created straight in the bridge's namespace as p0, p1 and so on, so each host
    // can call its own end eth0. Without route_localnet the kernel refuses 127.x addresses on a
    // link that is not loopback.
    made = Run("ip netns add " + ns) &&
           Run("ip -n " + ns + " link add eth0 type veth peer name " + port + " netns " + bridge) &&
           Run("ip -n " + bridge + " link set " + port + " master br0") &&
           Run("ip -n " + bridge + " link set " + port + " up") &&
           Run("ip -n " + ns + " link set lo up") &&
           Run("ip -n " + ns + " addr add " + address + "/24 dev eth0") &&
           Run("ip -n " + ns + " link set eth0 up") &&
           Run("ip netns exec " + ns + " sysctl -q net.ipv4.conf.all.route_localnet=1") &&
           Run("ip netns exec " + ns + " sysctl -q net.ipv4.conf.eth0.route_localnet=1") &&
           // Else every 127.x address would stay on the host's own loopback.
           Run("ip -n " + ns + " route del local 127.0.0.0/8 dev lo table local");
  }
  if (!made && problem_.empty()) problem_ = "the fault lab's set-up failed (see the log)";
}

FaultLab::~FaultLab() {
  for (const int host : delayed_) {
    const std::filesystem::path folder = folder_ / ("vde" + std::to_string(host));
    // wirefilter, its feeder and their shell share a session of their own.
    if (const int filter = PidIn(folder / "filter.pid")) {
      // Ending the whole session also stops the sleep that feeds wirefilter. A pid of 0 must not
      // get here, as getsid(0) is the test's own session; the check on session drops the -1 of a
      // process already gone.
      if (const pid_t session = getsid(filter); session > 1) Run("pkill -s " + std::to_string(session));
    }
    if (const int hub = PidIn(folder / "hub.pid")) Run("kill " + std::to_string(hub));
  }
  for (int host = 0; host < hosts_; ++host) Run("ip netns del " + Namespace(host) + " 2>/dev/null");
  Run("ip netns del " + name_ + " 2>/dev/null");
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::string FaultLab::Namespace(int host) const {
  return name_ + "h" + std::to_string(host);
}

bool FaultLab::Run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

std::unique_ptr<ChildProcess> FaultLab::Start(int host, const std::filesystem::path& program,
                                              const std::vector<std::string>& arguments,
                                              const std::filesystem::path& outputFile,
                                              const std::filesystem::path& errorFile) const {
  // ip netns exec replaces itself with the program, so a signal to the child reaches the program
  // and not a wrapper.
  std::vector<std::string> inside{"netns", "exec", Namespace(host), program.string()};
  inside.insert(inside.end(), arguments.begin(), arguments.end());
  return std::make_unique<ChildProcess>(ip_, inside, outputFile, errorFile);
}

// After Delay(2, "60+20") a frame from host 2 goes p2, bd2, ta2, hub, wirefilter, tb2, br0, and
// answers take the same way back. It works once per host: a second call fails because ta2 already
// exists.
bool FaultLab::Delay(int host, const std::string& delay) {
  // The host's port leaves the bridge for a bridge of its own with one tap
  // of a vde hub; the hub's other side, through wirefilter, is a tap on the
  // bridge.
  const std::string bridge = "ip -n " + name_;
  const std::string in = "ip netns exec " + name_ + " ";
  const std::string n = std::to_string(host);
  const std::filesystem::path folder = folder_ / ("vde" + n);
  std::filesystem::create_directories(folder);
  const bool done =
      Run(bridge + " tuntap add ta" + n + " mode tap") &&
      Run(bridge + " tuntap add tb" + n + " mode tap") &&
      Run(bridge + " link add bd" + n + " type bridge") &&
      Run(bridge + " link set p" + n + " nomaster") &&
      Run(bridge + " link set p" + n + " master bd" + n) &&
      Run(bridge + " link set ta" + n + " master bd" + n) &&
      Run(bridge + " link set tb" + n + " master br0") &&
      Run(bridge + " link set ta" + n + " up") && Run(bridge + " link set tb" + n + " up") &&
      Run(bridge + " link set bd" + n + " up") &&
      Run(in + "vde_switch --daemon --hub --tap ta" + n + " --sock " + (folder / "hub").string() +
          " --pidfile " + (folder / "hub.pid").string());
  if (!done) return false;
  // Noted before wirefilter starts, so the destructor stops the hub even when a later step fails.
  delayed_.push_back(host);
  // Waits at most about a second (50 times 20 ms) for the hub's socket, which wirefilter connects
  // to.
  for (int tries = 0; tries < 50 && !std::filesystem::exists(folder / "hub"); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // wirefilter wants a standard input that stays open.
  if (!Run(in + "setsid -f sh -c 'sleep infinity | exec wirefilter -v " + (folder / "hub").string() +
           ":tap://tb" + n + " -d " + delay + " --pidfile " + (folder / "filter.pid").string() +
           "' </dev/null >/dev/null 2>&1"))
    return false;
  for (int tries = 0; tries < 50 && PidIn(folder / "filter.pid") == 0; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Without a pid by now the link carries nothing, since the host's port has already left br0.
  return PidIn(folder / "filter.pid") != 0;
}

// The rules match the address and not the port, so they hold whether or not Delay has moved the
// host behind its own bridge.
bool FaultLab::Cut(int host) {
  const std::string nft = "ip netns exec " + name_ + " nft add rule bridge lab cut ip ";
  const std::string address = Address(host);
  return Run(nft + "saddr " + address + " drop") && Run(nft + "daddr " + address + " drop");
}

// Flushing removes the rules of every host cut so far, while the chain itself stays for the next
// Cut.
bool FaultLab::Heal() {
  return Run("ip netns exec " + name_ + " nft flush chain bridge lab cut");
}

}  // namespace vesk::testing
