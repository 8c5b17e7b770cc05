#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace vesk::testing {

// Test hosts in network namespaces of the test's own, on one bridge in a
// namespace of its own: host 0 and hosts 1..clients, at 127.0.2.(host+1).
// A host's link can be slowed (a vde hub and wirefilter on tap devices) and
// cut (nftables on the bridge). Traffic stays inside; everything made is
// removed by name and pid when the lab goes. Needs root, iproute2,
// nftables and vde2.
class FaultLab {
 public:
  explicit FaultLab(int clients);
  ~FaultLab();
  FaultLab(const FaultLab&) = delete;
  FaultLab& operator=(const FaultLab&) = delete;

  // Why the lab cannot be made here (not root, a tool missing), or why its
  // set-up failed; empty when it stands.
  const std::string& Problem() const { return problem_; }
  static std::string Address(int host) { return "127.0.2." + std::to_string(host + 1); }

  // Runs program in host's namespace.
  std::unique_ptr<ChildProcess> Start(int host, const std::filesystem::path& program,
                                      const std::vector<std::string>& arguments,
                                      const std::filesystem::path& outputFile,
                                      const std::filesystem::path& errorFile) const;
  // Every packet of host's link, both ways, waits delay ("60+20": 60 ms ± 20).
  bool Delay(int host, const std::string& delay);
  // Nothing passes between host and any other host until Heal.
  bool Cut(int host);
  bool Heal();

 private:
  bool Run(const std::string& command);
  std::string Namespace(int host) const;

  int hosts_;
  std::string name_;
  std::string problem_;
  std::string ip_;
  std::filesystem::path folder_;
  std::vector<int> delayed_;
};

}  // namespace vesk::testing
