/*
 * Starts the backend service and turns a database that cannot be used into one line on `err` and a
 * null result, which the caller must check for. Only a damaged database adds the --recover hint.
 */
#include "tools/backend_startup.h"

#include <ostream>
#include <string>
#include <utility>

#include "services/backend/service_start.h"

namespace vesk::tools {

std::unique_ptr<services::backend::Service> StartBackend(
    services::backend::ServiceSettings settings, std::ostream& err) {
  std::optional<services::backend::StoreProblem> problem;
  std::unique_ptr<services::backend::Service> service =
      services::backend::StartService(std::move(settings), problem);
  if (!problem) return service;
  err << "vesk: cannot use the game's database: " << problem->message;
  if (problem->damaged) {
    err << "; start vesk with --recover to move it aside and begin with a fresh one";
  }
  err << "\n";
  return nullptr;
}

}  // namespace vesk::tools
