/*
 * Draws random tokens as text and hashes tokens to hex, both through libsodium and with no state
 * kept between calls.
 */
#include "services/backend/random_tokens.h"

#include <sodium.h>

#include <vector>

namespace vesk::services::backend {

std::string RandomUrlSafeText(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The length counts a closing null, which the resize cuts off: 6 bytes need 9 characters and
  // leave 8.
  std::string text(sodium_base64_ENCODED_LEN(bytes, variant), '\0');
  sodium_bin2base64(text.data(), text.size(), raw.data(), raw.size(), variant);
  text.resize(text.find('\0'));
  return text;
}

std::string HashOfToken(std::string_view token) {
  unsigned char hash[crypto_generichash_BYTES];
  // No key goes in, so the same token gives the same hash each time.
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  std::string hex(sizeof hash * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), hash, sizeof hash);
  hex.pop_back();
  return hex;
}

}  // namespace vesk::services::backend
