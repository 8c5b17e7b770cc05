/*
 * Readies the place of a database file and its companions for use, or renames all of them out of
 * the way so that a new database can take the name. Both functions report failures through their
 * results, and where they ask the file system directly they use error codes, not exceptions.
 */
#include "services/backend/database_file.h"

#include <system_error>

#include "services/backend/private_files.h"
#include "services/backend/utc_text.h"

namespace vesk::services::backend {

namespace {

// SQLite's companions of a database in WAL mode.
constexpr const char* kCompanions[] = {"-wal", "-shm"};

std::filesystem::path WithSuffix(const std::filesystem::path& file, const std::string& suffix) {
  return file.string() + suffix;
}

}  // namespace

std::optional<StoreProblem> PrepareDatabaseFile(const std::filesystem::path& file) {
  std::string error;
  if (!MakePrivateFolder(file.parent_path(), error)) return StoreProblem{error, false};
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(file, code);
  // A file that does not exist yet is fine and passes on to MakePrivateFile; only something else
  // under that name stops here.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    const char* what =
        std::filesystem::is_directory(status) ? "a folder" : "something other than a file";
    return StoreProblem{file.string() + " is " + what + ", not a database file", true};
  }
  if (!MakePrivateFile(file, error)) return StoreProblem{error, false};
  for (const char* companion : kCompanions) {
    const std::filesystem::path path = WithSuffix(file, companion);
    if (std::filesystem::exists(path, code) && !MakePrivateFile(path, error)) {
      return StoreProblem{error, false};
    }
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> MoveDatabaseAside(const std::filesystem::path& file,
                                                       std::chrono::system_clock::time_point now,
                                                       std::string& error) {
  // A name no earlier recovery has taken.
  const std::string time = UtcText(now, "%Y%m%d-%H%M%S");
  std::string suffix = ".damaged-" + time;
  std::error_code code;
  // If "a.db.damaged-T" is taken, the next names tried are "a.db.damaged-T-2" and
  // "a.db.damaged-T-3".
  for (int attempt = 2; std::filesystem::exists(WithSuffix(file, suffix), code); ++attempt) {
    suffix = ".damaged-" + time + "-" + std::to_string(attempt);
  }
  const std::filesystem::path aside = WithSuffix(file, suffix);
  // The database goes first: if this fails, nothing has been moved.
  std::filesystem::rename(file, aside, code);
  if (code) {
    error = "cannot move " + file.string() + " aside: " + code.message();
    return std::nullopt;
  }
  for (const char* companion : kCompanions) {
    const std::filesystem::path path = WithSuffix(file, companion);
    if (!std::filesystem::exists(path, code)) continue;
    // "a.db-wal" becomes "a.db-wal.damaged-T". The companions belong to the database just moved
    // and must not stay beside a new one of the old name. On failure here the database itself has
    // already been moved.
    std::filesystem::rename(path, WithSuffix(path, suffix), code);
    if (code) {
      error = "cannot move " + path.string() + " aside: " + code.message();
      return std::nullopt;
    }
  }
  return aside;
}

}  // namespace vesk::services::backend
