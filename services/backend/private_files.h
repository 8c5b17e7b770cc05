#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vesk::services::backend {

// The service's files hold e-mail addresses, password hashes and live reset
// tokens: they are the owner's alone, files 0600 in folders 0700.

// Makes folder, and whatever of its parents is missing, 0700; an existing
// folder is made 0700 too (parents that were there are left as they are).
// False, with why in error, when it cannot.
bool MakePrivateFolder(const std::filesystem::path& folder, std::string& error);

// Creates file empty when it is missing; makes it 0600 either way.
bool MakePrivateFile(const std::filesystem::path& file, std::string& error);

// Writes text to file, which must not exist yet, created 0600.
bool WriteNewPrivateFile(const std::filesystem::path& file, std::string_view text,
                         std::string& error);

}  // namespace vesk::services::backend
