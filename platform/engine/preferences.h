#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace vesk::engine {

class Log;

// Per-device integer preferences kept in a file of the data folder. Every
// change is written at once, atomically (temporary file, fsync, rename), so a
// crash never leaves a half-written file. A corrupt file reads as empty.
class Preferences {
 public:
  Preferences(std::filesystem::path file, Log& log);

  int GetInt(const std::string& key, int defaultValue = 0) const;
  void SetInt(const std::string& key, int value);
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  void DeleteAll();

 private:
  void Load();
  void Save();

  std::filesystem::path file_;
  Log& log_;
  std::map<std::string, int> values_;
};

}  // namespace vesk::engine
