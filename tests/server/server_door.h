#pragma once

#include <memory>

#include "tests/services/backend/service_fixture.h"

namespace vesk::testing {

// A vesk-server in the test's process on a free port of 127.0.0.1, on the
// fixture's service settings, with one connection per account: the
// fixture's reads and writes go over the network and come back with the
// server's answers.
std::unique_ptr<ServiceDoor> MakeServerDoor(services::backend::ServiceSettings settings);

}  // namespace vesk::testing
