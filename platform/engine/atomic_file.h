#pragma once

#include <sys/types.h>
#include <filesystem>
#include <optional>
#include <string>

namespace vesk::engine {

// Replaces a file's content so that a crash leaves either the old or the new
// content: a temporary file beside it, fsync, rename, fsync of the folder.
// The file gets the given mode. Returns an error text, empty on success.
std::string WriteFileAtomically(const std::filesystem::path& file, const std::string& content,
                                mode_t mode);

// The whole file, or none when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

}  // namespace vesk::engine
