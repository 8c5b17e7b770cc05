#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "services/backend/service.h"
#include "services/backend/store.h"

namespace vesk::services::backend {

// Account records, sessions and password reset tokens. Passwords are kept
// only as argon2id hashes; reset tokens only as hashes of the token. Hashing
// happens outside the lock, so one slow sign-in does not stall the others.
class Accounts {
 public:
  struct Options {
    bool minimumHashCost = false;
    std::chrono::seconds resetTokenLifetime{3600};
    std::function<std::chrono::system_clock::time_point()> now;
  };

  Accounts(Store& store, Options options);

  // A session, or the failure text.
  using SessionOrError = std::variant<Session, std::string>;

  SessionOrError Create(std::string_view email, std::string_view password);
  SessionOrError SignIn(std::string_view email, std::string_view password);
  void EndSession(std::string_view token);
  // The account id of a live session; empty when there is none.
  std::string UidOfSession(std::string_view token) const;

  // A fresh reset token for the account of email, or the failure text.
  struct ResetRequest {
    std::string email;
    std::string token;
    std::chrono::system_clock::time_point expiresAt;
  };
  std::variant<ResetRequest, std::string> StartReset(std::string_view email);
  // Empty on success, else the failure text.
  std::string FinishReset(std::string_view token, std::string_view newPassword);

 private:
  std::optional<std::string> Hash(std::string_view password) const;
  Session OpenSession(const StoredAccount& account);
  std::chrono::system_clock::time_point Now() const;

  Store& store_;
  const Options options_;

  mutable std::mutex mutex_;
  std::unordered_map<std::string, StoredAccount> byEmailKey_;
  std::unordered_map<std::string, std::string> emailKeyByUid_;
  std::unordered_map<std::string, std::string> uidBySession_;
  std::unordered_map<std::string, StoredResetToken> resetTokens_;
};

}  // namespace vesk::services::backend
