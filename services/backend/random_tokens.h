#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk::services::backend {

// bytes random bytes from libsodium as URL-safe base64 without padding
// (21 bytes give 28 characters).
std::string RandomUrlSafeText(std::size_t bytes);

// A one-way hash of a secret token, as hex, so tokens are never stored as
// they were handed out.
std::string HashOfToken(std::string_view token);

}  // namespace vesk::services::backend
