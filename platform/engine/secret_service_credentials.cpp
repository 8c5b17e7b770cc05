/*
 * Stores, reads and clears credentials through libsecret's blocking calls, or, in a build without
 * VESK_HAVE_LIBSECRET, compiles to stubs that report failure. Connect is the way to an instance,
 * as the constructor is private: it probes the service first and returns null when that fails.
 * Each later call finds its item by the pair of device and key, and turns a GError into a logged
 * message and a failed result.
 */
#include "platform/engine/secret_service_credentials.h"

#include <cstdlib>

#include "platform/engine/log.h"

#ifdef VESK_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace vesk::engine {

#ifdef VESK_HAVE_LIBSECRET
namespace {

const SecretSchema* Schema() {
  // Static because libsecret gets a pointer to it and the same schema must serve store, lookup and
  // clear; the null name ends the attribute list.
  static const SecretSchema schema = {"org.vesk.Credentials",
                                      SECRET_SCHEMA_NONE,
                                      {{"device", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// Takes ownership of the error and frees it, so call it once per error and do not touch the error
// afterwards.
std::string TakeError(GError* error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown";
  if (error != nullptr) g_error_free(error);
  return text;
}

}  // namespace

std::unique_ptr<SecretServiceCredentials> SecretServiceCredentials::Connect(
    const std::filesystem::path& dataFolder, Log& log) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Without a session bus there is nothing to ask, and null is returned with no log line.
  if (bus == nullptr || *bus == '\0') return nullptr;
  // A lookup that finds nothing still proves the service answers.
  GError* error = nullptr;
  gchar* probe = secret_password_lookup_sync(Schema(), nullptr, &error, "device",
                                             dataFolder.c_str(), "key", "", nullptr);
  if (probe != nullptr) secret_password_free(probe);
  if (error != nullptr) {
    log.Info("Credentials: the Secret Service is not reachable (" + TakeError(error) +
             "); using the encrypted file");
    return nullptr;
  }
  // make_unique cannot reach the private constructor.
  return std::unique_ptr<SecretServiceCredentials>(
      new SecretServiceCredentials(dataFolder.string(), log));
}

std::optional<std::string> SecretServiceCredentials::Get(const std::string& key) {
  GError* error = nullptr;
  gchar* value = secret_password_lookup_sync(Schema(), nullptr, &error, "device", device_.c_str(),
                                             "key", key.c_str(), nullptr);
  if (error != nullptr) {
    log_.Error("Credentials: cannot read '" + key + "': " + TakeError(error));
    return std::nullopt;
  }
  // No error and no value means that no item is stored under this key, so nothing is logged.
  if (value == nullptr) return std::nullopt;
  std::string result(value);
  secret_password_free(value);
  return result;
}

bool SecretServiceCredentials::Set(const std::string& key, const std::string& value) {
  GError* error = nullptr;
  const std::string label = "Vesk " + key;
  // An item with the same attributes is replaced, so one key keeps one value.
  secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                             nullptr, &error, "device", device_.c_str(), "key", key.c_str(),
                             nullptr);
  if (error != nullptr) {
    log_.Error("Credentials: cannot store '" + key + "': " + TakeError(error));
    return false;
  }
  return true;
}

bool SecretServiceCredentials::Delete(const std::string& key) {
  GError* error = nullptr;
  secret_password_clear_sync(Schema(), nullptr, &error, "device", device_.c_str(), "key",
                             key.c_str(), nullptr);
  // Only an error counts as failure; clearing a key that has no item returns true.
  if (error != nullptr) {
    log_.Error("Credentials: cannot delete '" + key + "': " + TakeError(error));
    return false;
  }
  return true;
}

#else

std::unique_ptr<SecretServiceCredentials> SecretServiceCredentials::Connect(
    const std::filesystem::path&, Log&) {
  return nullptr;
}

std::optional<std::string> SecretServiceCredentials::Get(const std::string&) {
  return std::nullopt;
}
bool SecretServiceCredentials::Set(const std::string&, const std::string&) {
  return false;
}
bool SecretServiceCredentials::Delete(const std::string&) {
  return false;
}

#endif

}  // namespace vesk::engine
