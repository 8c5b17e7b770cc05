#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/credential_store.h"

namespace vesk::engine {

// Credentials in the desktop Secret Service (the keyring), one item per key,
// kept apart per device by its data folder.
class SecretServiceCredentials : public CredentialStore {
 public:
  // None when built without libsecret, without a session bus, or when the
  // service does not answer.
  static std::unique_ptr<SecretServiceCredentials> Connect(const std::filesystem::path& dataFolder,
                                                           Log& log);

  std::optional<std::string> Get(const std::string& key) override;
  bool Set(const std::string& key, const std::string& value) override;
  bool Delete(const std::string& key) override;
  const char* BackendName() const override { return "secret-service"; }

 private:
  SecretServiceCredentials(std::string device, Log& log) : device_(std::move(device)), log_(log) {}
  std::string device_;
  Log& log_;
};

}  // namespace vesk::engine
