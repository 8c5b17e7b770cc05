/*
 * Writes a file by filling a sibling with ".tmp" added to its name and renaming that over the
 * target, and reads a whole file into a string. Failures come back as values: an error text from
 * the writer, none from the reader.
 */
#include "platform/engine/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vesk::engine {
namespace {

std::string Failure(const std::string& what, const std::filesystem::path& file) {
  return what + " " + file.string() + ": " + std::strerror(errno);
}

}  // namespace

std::string WriteFileAtomically(const std::filesystem::path& file, const std::string& content,
                                mode_t mode) {
  const std::filesystem::path temporary = file.string() + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return Failure("cannot create", temporary);
  // The mode given to open is masked by the umask; make it exact.
  ::fchmod(fd, mode);
  std::size_t written = 0;
  // A write may take fewer bytes than asked, so the loop resumes after the bytes already written;
  // a call interrupted by a signal is repeated.
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The text is built before close and unlink, which may overwrite the errno it reports.
      std::string error = Failure("cannot write", temporary);
      ::close(fd);
      ::unlink(temporary.c_str());
      return error;
    }
    written += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete content.
  if (::fsync(fd) != 0) {
    std::string error = Failure("cannot flush", temporary);
    ::close(fd);
    ::unlink(temporary.c_str());
    return error;
  }
  ::close(fd);
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    std::string error = Failure("cannot replace", file);
    ::unlink(temporary.c_str());
    return error;
  }
  // A bare name such as "a.json" has no parent path, so the current folder is synced. Failing to
  // open the folder is no error, as the new content is already in place.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  // An empty file sets the fail bit on content, not on in, so it gives an empty string and not
  // none.
  if (in.bad()) return std::nullopt;
  return content.str();
}

}  // namespace vesk::engine
