#pragma once

#include <filesystem>

#include "services/backend/service_settings.h"

namespace vesk {

// The settings of the game's backend, wherever it runs (the program's
// embedded service, a headless party's, vesk-server's): the database in
// dataFolder, the game's rules and its housekeeping, so that every check
// that holds for a device of one process holds for a remote one.
services::backend::ServiceSettings GameBackendSettings(std::filesystem::path dataFolder);

}  // namespace vesk
