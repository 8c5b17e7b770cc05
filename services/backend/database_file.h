#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace vesk::services::backend {

// Why a database file cannot be used. Damaged: what is there is not a
// database, or a broken one; moving it aside and starting afresh is the
// cure. Otherwise the file may be fine (a folder without access, a full
// disk, another process holding the lock) and is left alone.
struct StoreProblem {
  std::string message;
  bool damaged = false;
};

// Readies the place of the database file before SQLite opens it: its folder
// is made 0700, the file and its WAL companions 0600 (SQLite gives new
// companions the file's mode), so nobody else reads the accounts. A folder
// or anything else that is not a file in the file's place is damage.
std::optional<StoreProblem> PrepareDatabaseFile(const std::filesystem::path& file);

// Moves file and its WAL companions aside, each under its name with
// ".damaged-<UTC time>" appended. Gives the new name of file, or none with
// why in error.
std::optional<std::filesystem::path> MoveDatabaseAside(const std::filesystem::path& file,
                                                       std::chrono::system_clock::time_point now,
                                                       std::string& error);

}  // namespace vesk::services::backend
