/*
 * Makes folders and files that are private from the moment they are created, by giving the mode to
 * the system call itself. Where something may have been there already, the mode is set once more.
 * Each function stops at its first failure and returns false with a text that names the path.
 */
#include "services/backend/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vesk::services::backend {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// Reads errno, so it has to run before any close or unlink that could change it.
std::string Why(const std::filesystem::path& path) {
  return path.string() + ": " + std::strerror(errno);
}

}  // namespace

bool MakePrivateFolder(const std::filesystem::path& folder, std::string& error) {
  std::vector<std::filesystem::path> missing;
  std::error_code code;
  // With only /a there, /a/b/c gathers /a/b/c and then /a/b; the loop below goes through them in
  // reverse, so parents are made first.
  for (std::filesystem::path at = folder; !at.empty() && !std::filesystem::exists(at, code);
       at = at.parent_path()) {
    missing.push_back(at);
    // The root is its own parent: without this the walk would not end.
    if (at == at.parent_path()) break;
  }
  for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
    // EEXIST passes, as the folder may have appeared since the walk; a plain file of that name is
    // caught by the is_directory check.
    if (::mkdir(at->c_str(), kFolderMode) != 0 && errno != EEXIST) {
      error = "cannot make the folder " + Why(*at);
      return false;
    }
  }
  if (!std::filesystem::is_directory(folder, code)) {
    error = folder.string() + " is not a folder";
    return false;
  }
  // Also when an older version made it with laxer modes.
  if (::chmod(folder.c_str(), kFolderMode) != 0) {
    error = "cannot make the folder private: " + Why(folder);
    return false;
  }
  return true;
}

bool MakePrivateFile(const std::filesystem::path& file, std::string& error) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kFileMode);
  if (fd < 0) {
    error = "cannot open " + Why(file);
    return false;
  }
  // open gives its mode only to a file it creates, so one that was there needs this to become
  // 0600.
  const bool made = ::fchmod(fd, kFileMode) == 0;
  if (!made) error = "cannot make the file private: " + Why(file);
  ::close(fd);
  return made;
}

bool WriteNewPrivateFile(const std::filesystem::path& file, std::string_view text,
                         std::string& error) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
  if (fd < 0) {
    error = "cannot create " + Why(file);
    return false;
  }
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    // Nothing written counts as a failure too, so the loop cannot spin; the half-written file is
    // removed.
    if (written <= 0) {
      error = "cannot write " + Why(file);
      ::close(fd);
      ::unlink(file.c_str());
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  // close can still report a failed write, so its result decides whether the file is kept.
  if (::close(fd) != 0) {
    error = "cannot write " + Why(file);
    ::unlink(file.c_str());
    return false;
  }
  return true;
}

}  // namespace vesk::services::backend
