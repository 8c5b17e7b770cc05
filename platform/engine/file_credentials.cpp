/*
 * Keeps string credentials in memory and mirrors them to one encrypted file. The constructor
 * starts libsodium, then gets a key, then opens the data file; each step needs the one before.
 * Reads are answered from the map alone, while a change rewrites the whole file. Without a key the
 * map still works, but every save reports failure.
 */
#include "platform/engine/file_credentials.h"

#include <sodium.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include "platform/engine/atomic_file.h"
#include "platform/engine/log.h"

namespace vesk::engine {
namespace {

// Read and write for the owner, mode 0600, used for both the key file and the data file.
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

// Wipes a buffer that held plaintext before it is freed.
struct Wiped {
  std::string text;
  ~Wiped() {
    // sodium_memzero is used because a plain memset just before a free may be optimised away.
    if (!text.empty()) sodium_memzero(text.data(), text.size());
  }
};

}  // namespace

FileCredentials::FileCredentials(const std::filesystem::path& dataFolder, Log& log)
    : keyFile_(dataFolder / "credentials.key"),
      dataFile_(dataFolder / "credentials.bin"),
      log_(log) {
  // sodium_init returns 1 when the library is already running, so only a negative result is a
  // failure.
  if (sodium_init() < 0) {
    log_.Error("Credentials: libsodium could not start; nothing will be stored");
    return;
  }
  if (LoadKey()) Load();
}

bool FileCredentials::LoadKey() {
  std::error_code error;
  if (std::filesystem::exists(keyFile_, error)) {
    auto key = ReadWholeFile(keyFile_);
    if (key && key->size() == crypto_secretbox_KEYBYTES) {
      key_ = std::move(*key);
      return true;
    }
    log_.Error("Credentials: the key file " + keyFile_.string() +
               " is unreadable; stored credentials are lost");
  }
  std::string key(crypto_secretbox_KEYBYTES, '\0');
  crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
  const std::string failure = WriteFileAtomically(keyFile_, key, kOwnerOnly);
  if (!failure.empty()) {
    log_.Error("Credentials: cannot keep a key: " + failure);
    return false;
  }
  // Set only once the key is on disk, so nothing is sealed under a key that the next start could
  // not read.
  key_ = std::move(key);
  return true;
}

void FileCredentials::Load() {
  std::error_code error;
  if (!std::filesystem::exists(dataFile_, error)) return;
  const auto sealed = ReadWholeFile(dataFile_);
  // The file is a 24-byte nonce, then a 16-byte tag and the ciphertext. The two-byte text {} makes
  // 42 bytes: boxSize is 18 and the plaintext 2. Anything under 40 would make the subtractions
  // below wrap around.
  if (!sealed || sealed->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    log_.Error("Credentials file " + dataFile_.string() + " is unreadable; starting empty");
    return;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(sealed->data());
  const std::size_t boxSize = sealed->size() - crypto_secretbox_NONCEBYTES;
  Wiped plain{std::string(boxSize - crypto_secretbox_MACBYTES, '\0')};
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.text.data()),
                                 bytes + crypto_secretbox_NONCEBYTES, boxSize, bytes,
                                 reinterpret_cast<const unsigned char*>(key_.data())) != 0) {
    log_.Error("Credentials file " + dataFile_.string() +
               " does not open with its key; starting empty");
    return;
  }
  // With exceptions off, a parse error yields a discarded value, which fails the is_object check.
  const auto json = nlohmann::json::parse(plain.text, nullptr, false);
  if (!json.is_object()) {
    log_.Error("Credentials file " + dataFile_.string() + " holds no entries; starting empty");
    return;
  }
  for (const auto& [key, value] : json.items()) {
    if (value.is_string()) values_[key] = value.get<std::string>();
  }
}

bool FileCredentials::Save() {
  if (key_.empty()) {
    log_.Error("Credentials: no key, nothing stored");
    return false;
  }
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, value] : values_) json[key] = value;
  // By default dump throws on text that is not valid UTF-8; replace writes a substitute character
  // instead.
  Wiped plain{json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
  std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.text.size(),
                     '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  // Every save needs a fresh nonce, as secretbox loses its secrecy when one repeats under the same
  // key.
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(
      out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.text.data()),
      plain.text.size(), out, reinterpret_cast<const unsigned char*>(key_.data()));
  const std::string failure = WriteFileAtomically(dataFile_, sealed, kOwnerOnly);
  if (!failure.empty()) {
    log_.Error("Credentials not saved: " + failure);
    return false;
  }
  return true;
}

std::optional<std::string> FileCredentials::Get(const std::string& key) {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool FileCredentials::Set(const std::string& key, const std::string& value) {
  // The map changes before the save, so after a false result Get still returns the new value for
  // the rest of this run.
  values_[key] = value;
  return Save();
}

bool FileCredentials::Delete(const std::string& key) {
  // An absent key counts as deleted, and the file is not rewritten.
  if (values_.erase(key) == 0) return true;
  return Save();
}

}  // namespace vesk::engine
