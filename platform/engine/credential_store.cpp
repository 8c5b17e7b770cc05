/*
 * Chooses where secrets are kept: it tries the Secret Service first and falls back to the file
 * store when Connect yields nothing. With forceFile set, no connection is attempted.
 */
#include "platform/engine/credential_store.h"

#include "platform/engine/file_credentials.h"
#include "platform/engine/log.h"
#include "platform/engine/secret_service_credentials.h"

namespace vesk::engine {

std::unique_ptr<CredentialStore> MakeCredentialStore(const std::filesystem::path& dataFolder,
                                                     bool forceFile, Log& log) {
  if (!forceFile) {
    if (auto keyring = SecretServiceCredentials::Connect(dataFolder, log)) return keyring;
  }
  return std::make_unique<FileCredentials>(dataFolder, log);
}

}  // namespace vesk::engine
