/*
 * Starts a service while keeping its log lines back until the outcome is known. StartService puts
 * a StartLog between the service and the caller's log, builds the service, asks it for its storage
 * problem, and then hands the held lines on in order or drops them; later lines go straight
 * through.
 */
#include "services/backend/service_start.h"

#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::services::backend {

namespace {

// The service's log lines, held while it starts.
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

  // The lock stays held while the lines are handed on, so a line from another thread comes after
  // them.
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

std::unique_ptr<Service> StartService(ServiceSettings settings,
                                      std::optional<StoreProblem>& problem) {
  auto log = std::make_shared<StartLog>(std::move(settings.log));
  settings.log = [log](std::string_view line) { log->Line(line); };
  auto service = std::make_unique<Service>(std::move(settings));
  problem = service->StorageProblem();
  log->Started(!problem);
  if (problem) service.reset();
  return service;
}

}  // namespace vesk::services::backend
