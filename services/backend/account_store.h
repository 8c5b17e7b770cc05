#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::services::backend {

struct StoredAccount {
  std::string uid;
  std::string email;
  std::string emailKey;  // the e-mail lower-cased, unique
  std::string passwordHash;
  std::string displayName;
};

// A one-time token of an account, kept only as its hash: a password reset
// code, or the token that resumes a device's session without its password.
struct StoredToken {
  std::string tokenHash;
  std::string uid;
  std::int64_t expiresAt = 0;  // seconds since the epoch
};
enum class TokenKind { PasswordReset, SessionResume };

// Where accounts and their tokens are kept: the service's own database file,
// or a store that several service nodes share. A node of a shared store may
// hold an account another node has changed since, so Accounts asks the store
// on every lookup instead of trusting what it loaded.
class AccountStore {
 public:
  virtual ~AccountStore() = default;

  virtual std::vector<StoredAccount> LoadAccounts() const = 0;
  virtual std::vector<StoredToken> LoadTokens(TokenKind kind) const = 0;
  virtual bool InsertAccount(const StoredAccount& account) = 0;
  virtual bool UpdatePasswordHash(std::string_view uid, std::string_view passwordHash) = 0;
  virtual bool InsertToken(TokenKind kind, const StoredToken& token) = 0;
  virtual bool DeleteToken(TokenKind kind, std::string_view tokenHash) = 0;

  // Shared stores only. Lookups give none when there is no such account or
  // token, or the store cannot be reached.
  virtual bool Shared() const { return false; }
  virtual std::optional<StoredAccount> FindAccount(std::string_view /*emailKey*/) const {
    return std::nullopt;
  }
  virtual std::optional<StoredAccount> FindAccountOfUid(std::string_view /*uid*/) const {
    return std::nullopt;
  }
  // Removes the token and gives it, in one step, so that it serves once
  // whichever node is asked.
  virtual std::optional<StoredToken> TakeToken(TokenKind /*kind*/, std::string_view /*tokenHash*/) {
    return std::nullopt;
  }
};

}  // namespace vesk::services::backend
