#pragma once

#include <iosfwd>
#include <memory>

#include "services/backend/service_settings.h"

namespace vesk::services::backend {
class Service;
}

namespace vesk::tools {

// The program's embedded backend service. When its database cannot be used
// (settings.recoverDamagedDatabase moves a damaged one aside instead) it
// writes one line to err saying why, and for a damaged file how --recover
// helps, in place of the service's own log lines, and gives none: the
// program stops rather than run on a backend that would store nothing.
std::unique_ptr<services::backend::Service> StartBackend(
    services::backend::ServiceSettings settings, std::ostream& err);

}  // namespace vesk::tools
