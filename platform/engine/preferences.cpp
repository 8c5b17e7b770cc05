/*
 * Keeps integer settings in a map, loaded from a JSON file on construction and written back whole
 * when changed. Reads use the map alone. A failed save is logged and the new value stays in
 * memory.
 */
#include "platform/engine/preferences.h"

#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include "platform/engine/atomic_file.h"
#include "platform/engine/log.h"

namespace vesk::engine {

Preferences::Preferences(std::filesystem::path file, Log& log) : file_(std::move(file)), log_(log) {
  Load();
}

void Preferences::Load() {
  std::error_code error;
  if (!std::filesystem::exists(file_, error)) return;
  const auto content = ReadWholeFile(file_);
  // The false makes a syntax error yield a discarded value instead of an exception; that is not an
  // object, so it is handled like an unreadable file.
  const auto json = content ? nlohmann::json::parse(*content, nullptr, false) : nlohmann::json();
  if (!content || !json.is_object()) {
    log_.Error("Preferences file " + file_.string() + " is unreadable; starting empty");
    return;
  }
  for (const auto& [key, value] : json.items()) {
    if (value.is_number_integer()) {
      values_[key] = value.get<int>();
    } else {
      log_.Warning("Preferences: ignoring '" + key + "', not an integer");
    }
  }
}

void Preferences::Save() {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, value] : values_) json[key] = value;
  // With replace, invalid UTF-8 in a key is substituted, where the default handler would throw.
  // The mode limits the file to its owner.
  const std::string error = WriteFileAtomically(
      file_, json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
      S_IRUSR | S_IWUSR);
  if (!error.empty()) log_.Error("Preferences not saved: " + error);
}

int Preferences::GetInt(const std::string& key, int defaultValue) const {
  const auto it = values_.find(key);
  return it != values_.end() ? it->second : defaultValue;
}

void Preferences::SetInt(const std::string& key, int value) {
  values_[key] = value;
  Save();
}

bool Preferences::HasKey(const std::string& key) const {
  return values_.count(key) != 0;
}

void Preferences::DeleteKey(const std::string& key) {
  // Removing an absent key changes nothing, so the file is not rewritten.
  if (values_.erase(key) != 0) Save();
}

void Preferences::DeleteAll() {
  values_.clear();
  Save();
}

}  // namespace vesk::engine
