#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/engine/credential_store.h"

namespace vesk::engine {

// Credentials in an owner-only file, sealed with libsodium's secretbox under a
// random key kept in a separate owner-only key file.
class FileCredentials : public CredentialStore {
 public:
  FileCredentials(const std::filesystem::path& dataFolder, Log& log);

  std::optional<std::string> Get(const std::string& key) override;
  bool Set(const std::string& key, const std::string& value) override;
  bool Delete(const std::string& key) override;
  const char* BackendName() const override { return "encrypted-file"; }

 private:
  bool LoadKey();
  void Load();
  bool Save();

  std::filesystem::path keyFile_;
  std::filesystem::path dataFile_;
  Log& log_;
  std::string key_;
  std::map<std::string, std::string> values_;
};

}  // namespace vesk::engine
