// Live video through Janus, in a network namespace of the benchmark's own
// (root only; without root each case is skipped with the reason). The
// benchmark's main thread moves into the namespace, so every thread and
// child it starts afterwards lives there: Janus (scripts/janus.sh), and for
// the room a vesk-server naming it.
//
// BM_MediaStreams: two participants of one VideoRoom publish the generated
//   camera at 15 pictures a second and receive each other's. Glass to glass:
//   from a picture handed to the sending pipeline to the moment its decoded
//   picture, read by its mark, is there for the receiver's surfaces. CPU per
//   published stream (one participant alone) and per received stream (the
//   rest of the two); bytes per second per stream from the namespace's
//   loopback device, which carries every packet to and from Janus.
// BM_RoomFrameWithFourRemoteStreams: five phones of one process waiting in
//   one room on that server, each publishing and showing the other four live;
//   one iteration is one phone's frame (update), taken in turn.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/app_instance.h"
#include "platform/video/frame_mark.h"
#include "platform/video/generated_camera.h"
#include "platform/webrtc/media_session.h"
#include "tests/support/child_process.h"
#include "tools/party_runner.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vesk::video_protocol::Frame;
using vesk::video_protocol::Uid;

constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr const char* kIceAddress = "127.0.1.1";
constexpr const char* kJanus = "ws://127.0.0.1:8188";

bool Run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// The namespace with Janus in it, made once for the whole program.
class Lab {
 public:
  static Lab& Get() {
    static Lab lab;
    return lab;
  }
  const std::string& Problem() const { return problem_; }
  const std::string& Name() const { return name_; }
  const std::filesystem::path& Folder() const { return folder_; }

  ~Lab() {
    Run(std::string(VESK_JANUS_SCRIPT) + " stop " + (folder_ / "janus").string());
    if (!name_.empty()) {
      // Everything in it but this program, which moved in itself.
      Run("ip netns pids " + name_ + " 2>/dev/null | grep -vx " + std::to_string(getpid()) +
          " | xargs -r kill -9");
      Run("ip netns delete " + name_ + " 2>/dev/null");
      std::filesystem::remove_all(folder_);
    }
  }

  // Bytes the namespace's loopback device has carried (ip runs in the
  // namespace, as every child does now).
  std::uint64_t LoopbackBytes() const {
    FILE* pipe = popen("ip -j -s link show lo", "r");
    if (pipe == nullptr) return 0;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_array() || json.empty()) return 0;
    return json[0].value("/stats64/tx/bytes"_json_pointer, std::uint64_t{0});
  }

 private:
  Lab() {
    if (geteuid() != 0) {
      problem_ = "needs root (a network namespace of its own)";
      return;
    }
    name_ = "vkbench" + std::to_string(getpid());
    folder_ = std::filesystem::temp_directory_path() / name_;
    std::filesystem::create_directories(folder_);
    const std::string in = "ip -n " + name_ + " ";
    if (!(Run("ip netns add " + name_) && Run(in + "link set lo up") &&
          Run(in + "link add mla type veth peer name mlb") &&
          Run(in + "addr add " + kIceAddress + "/32 dev mla") && Run(in + "link set mla up") &&
          Run(in + "link set mlb up"))) {
      problem_ = "the namespace could not be made";
      return;
    }
    const int ns = open(("/var/run/netns/" + name_).c_str(), O_RDONLY);
    if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
      problem_ = "cannot enter the namespace";
      return;
    }
    close(ns);
    Run("sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1");
    if (!Run(std::string(VESK_JANUS_SCRIPT) + " start " + (folder_ / "janus").string() + " --ip " +
             kIceAddress + " --ws-ip 127.0.0.1 --interface mla >/dev/null")) {
      problem_ = "Janus did not start";
    }
  }

  std::string name_;
  std::string problem_;
  std::filesystem::path folder_;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A participant publishing the generated camera; it remembers when each
// numbered picture went out.
struct Participant {
  Participant(const std::string& room, Uid uid)
      : uid(uid), session({kJanus, kIceAddress, {}}, room, uid) {}

  void PublishIfDue(Clock::time_point now) {
    if (!session.WantsPicture()) return;
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(kWidth * kHeight * 4);
    ++frame;
    camera.Capture({kWidth, kHeight, frame / 15.0, uid, frame}, *pixels);
    sent[frame] = now;
    session.Publish(Frame{kWidth, kHeight, std::move(pixels), frame});
  }

  Uid uid;
  vesk::webrtc::MediaSession session;
  vesk::video_client::GeneratedCamera camera;
  std::uint32_t frame = 0;
  std::map<std::uint32_t, Clock::time_point> sent;
};

// Runs the participants for `seconds`, polling each one's view of the others
// every millisecond; the glass-to-glass delays seen, in ms.
std::vector<double> Play(std::vector<std::unique_ptr<Participant>>& participants,
                         std::chrono::milliseconds length) {
  std::vector<double> delays;
  std::map<std::pair<Uid, Uid>, std::uint64_t> seen;
  const auto end = Clock::now() + length;
  while (Clock::now() < end) {
    const auto now = Clock::now();
    for (auto& participant : participants) participant->PublishIfDue(now);
    for (auto& viewer : participants) {
      for (auto& sender : participants) {
        if (viewer == sender) continue;
        const Frame picture = viewer->session.LatestFrame(sender->uid);
        std::uint64_t& serial = seen[{viewer->uid, sender->uid}];
        if (!picture || picture.serial == serial) continue;
        serial = picture.serial;
        const auto mark = vesk::video_client::ReadFrameMark(*picture.rgba, picture.width,
                                                            picture.height, kWidth, kHeight);
        if (!mark || mark->uid != sender->uid) continue;
        const auto sentAt = sender->sent.find(mark->frame);
        if (sentAt == sender->sent.end()) continue;
        delays.push_back(std::chrono::duration<double, std::milli>(now - sentAt->second).count());
      }
    }
    std::this_thread::sleep_for(1ms);
  }
  return delays;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * (values.size() - 1))];
}

void BM_MediaStreams(benchmark::State& state) {
  Lab& lab = Lab::Get();
  if (!lab.Problem().empty()) {
    state.SkipWithError(lab.Problem().c_str());
    return;
  }
  constexpr auto kLength = 10s;
  for (auto _ : state) {
    // One participant alone: its camera is encoded and sent, nothing comes.
    std::vector<std::unique_ptr<Participant>> alone;
    alone.push_back(std::make_unique<Participant>("bench-alone", 11));
    std::this_thread::sleep_for(1s);
    double cpu = CpuSeconds();
    Play(alone, kLength);
    const double perPublished = (CpuSeconds() - cpu) / std::chrono::seconds(kLength).count();
    alone.clear();

    std::vector<std::unique_ptr<Participant>> pair;
    pair.push_back(std::make_unique<Participant>("bench-pair", 21));
    pair.push_back(std::make_unique<Participant>("bench-pair", 22));
    Play(pair, 3s);  // both are in and the first pictures are through
    cpu = CpuSeconds();
    const std::uint64_t bytes = lab.LoopbackBytes();
    const std::vector<double> delays = Play(pair, kLength);
    const double seconds = std::chrono::seconds(kLength).count();
    const double both = (CpuSeconds() - cpu) / seconds;
    // Every stream goes up to Janus and down again: four legs for two streams.
    const double perStream = static_cast<double>(lab.LoopbackBytes() - bytes) / 4 / seconds;
    state.counters["p50_ms"] = Percentile(delays, 0.5);
    state.counters["p95_ms"] = Percentile(delays, 0.95);
    state.counters["pictures"] = static_cast<double>(delays.size());
    state.counters["cpu_published_pct"] = perPublished * 100;
    state.counters["cpu_received_pct"] = (both - 2 * perPublished) / 2 * 100;
    state.counters["kbit_per_stream"] = perStream * 8 / 1000;
  }
}
BENCHMARK(BM_MediaStreams)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_RoomFrameWithFourRemoteStreams(benchmark::State& state) {
  Lab& lab = Lab::Get();
  if (!lab.Problem().empty()) {
    state.SkipWithError(lab.Problem().c_str());
    return;
  }
  vesk::testing::ChildProcess server(VESK_SERVER_PROGRAM,
                                     {"--listen", "127.0.0.1:0", "--data-dir",
                                      (lab.Folder() / "server").string(), "--janus", kJanus},
                                     lab.Folder() / "server.out", lab.Folder() / "server.err");
  const auto listening = server.WaitForLine("listening on ", 10s);
  if (!listening) {
    state.SkipWithError("vesk-server did not start");
    return;
  }
  vesk::tools::PartySettings settings;
  settings.devices = 5;
  settings.bots = 5;
  settings.dataDir = lab.Folder() / "party";
  settings.server = "ws://" + listening->substr(std::string("listening on ").size());
  settings.iceAddress = kIceAddress;
  std::ostringstream out;
  std::ostringstream err;
  vesk::tools::HeadlessParty party(settings, out, err);
  std::string error;
  if (!party.Assemble(error)) {
    state.SkipWithError(("the room never came together: " + error).c_str());
    return;
  }
  // Real time passes while the first pictures come through.
  for (int frame = 0; frame < 180; ++frame) {
    for (std::size_t i = 0; i < party.DeviceCount(); ++i) party.Device(i).RunFrame(1.0f / 60);
    std::this_thread::sleep_for(16ms);
  }
  std::size_t next = 0;
  for (auto _ : state) {
    party.Device(next).RunFrame(1.0f / 60);
    next = (next + 1) % party.DeviceCount();
    // A phone's frames come 60 a second; the streams keep to real time.
    if (next == 0) {
      state.PauseTiming();
      std::this_thread::sleep_for(3ms);
      state.ResumeTiming();
    }
  }
  state.SetLabel(err.str().find("no video") != std::string::npos ? "no video!"
                                                                 : "4 live streams a phone");
}
BENCHMARK(BM_RoomFrameWithFourRemoteStreams)->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
