#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::services::backend {

// Writes a password reset mail for email, carrying token, into outbox as a
// new text file. The file's name is drawn at random, never taken from the
// address. The mail holds a live token: the file is 0600 in a 0700 outbox.
// Gives the file written, or none with why in error.
std::optional<std::filesystem::path> WriteResetMail(const std::filesystem::path& outbox,
                                                    std::string_view email, std::string_view token,
                                                    std::chrono::system_clock::time_point expiresAt,
                                                    std::string& error);

}  // namespace vesk::services::backend
