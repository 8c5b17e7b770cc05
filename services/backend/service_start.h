#pragma once

#include <memory>
#include <optional>

#include "services/backend/database_file.h"
#include "services/backend/service.h"
#include "services/backend/service_settings.h"

namespace vesk::services::backend {

// Starts a service whose log lines wait until it has opened its database. A
// database that cannot be used gives no service and the problem, which the
// program tells in a line of its own in place of the held lines; a good start
// hands them on (a damaged file moved aside among them).
std::unique_ptr<Service> StartService(ServiceSettings settings,
                                      std::optional<StoreProblem>& problem);

}  // namespace vesk::services::backend
