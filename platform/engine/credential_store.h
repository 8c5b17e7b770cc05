#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vesk::engine {

class Log;

// Secrets by key (the login e-mail and password). Never kept in the clear:
// the desktop Secret Service when one is reachable, else a file encrypted
// with a random key (both owner-only) in the device's data folder.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // None when absent or unreadable.
  virtual std::optional<std::string> Get(const std::string& key) = 0;
  // False (with a log line) when the value could not be stored.
  virtual bool Set(const std::string& key, const std::string& value) = 0;
  virtual bool Delete(const std::string& key) = 0;
  // "secret-service" or "encrypted-file".
  virtual const char* BackendName() const = 0;
};

// The Secret Service backend when built with libsecret, a session bus is
// present, the service answers and forceFile is false; else the file backend.
std::unique_ptr<CredentialStore> MakeCredentialStore(const std::filesystem::path& dataFolder,
                                                     bool forceFile, Log& log);

}  // namespace vesk::engine
