#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::services::backend {

// Writes a password reset mail for email, carrying token, into outbox as a
// new text file. The file's name is drawn at random, never taken from the
// address. Gives the file written, or none when it could not be written.
std::optional<std::filesystem::path> WriteResetMail(
    const std::filesystem::path& outbox, std::string_view email, std::string_view token,
    std::chrono::system_clock::time_point expiresAt);

}  // namespace vesk::services::backend
