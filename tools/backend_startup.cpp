#include "tools/backend_startup.h"

#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "services/backend/service.h"

namespace vesk::tools {

namespace {

// The service's log lines, held while it starts: the program's one line
// tells a failed start; a good start hands them on (a damaged file moved
// aside among them).
class StartLog {
 public:
  explicit StartLog(std::function<void(std::string_view)> log) : log_(std::move(log)) {
    if (!log_) log_ = [](std::string_view line) { std::cerr << line << '\n'; };
  }

  void Line(std::string_view line) {
    std::lock_guard lock(mutex_);
    if (starting_) {
      held_.emplace_back(line);
    } else {
      log_(line);
    }
  }

  void Started(bool handOn) {
    std::lock_guard lock(mutex_);
    starting_ = false;
    if (handOn) {
      for (const std::string& line : held_) log_(line);
    }
    held_.clear();
  }

 private:
  std::function<void(std::string_view)> log_;
  std::mutex mutex_;
  bool starting_ = true;
  std::vector<std::string> held_;
};

}  // namespace

std::unique_ptr<services::backend::Service> StartBackend(
    services::backend::ServiceSettings settings, std::ostream& err) {
  auto log = std::make_shared<StartLog>(std::move(settings.log));
  settings.log = [log](std::string_view line) { log->Line(line); };
  auto service = std::make_unique<services::backend::Service>(std::move(settings));
  const std::optional<services::backend::StoreProblem> problem = service->StorageProblem();
  log->Started(!problem);
  if (!problem) return service;
  err << "vesk: cannot use the game's database: " << problem->message;
  if (problem->damaged) {
    err << "; start vesk with --recover to move it aside and begin with a fresh one";
  }
  err << "\n";
  return nullptr;
}

}  // namespace vesk::tools
