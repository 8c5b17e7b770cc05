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
#include "services/backend/account_store.h"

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

  Accounts(AccountStore& store, Options options);

  // A session, or the failure text.
  using SessionOrError = std::variant<Session, std::string>;

  SessionOrError Create(std::string_view email, std::string_view password);
  SessionOrError SignIn(std::string_view email, std::string_view password);
  void EndSession(std::string_view token);
  // The account id of a live session; empty when there is none.
  std::string UidOfSession(std::string_view token) const;
  // Where a live session's requests come from; empty when not told.
  void SetOrigin(std::string_view token, std::string origin);
  std::string OriginOfSession(std::string_view token) const;

  // A fresh reset token for the account of email, or the failure text.
  struct ResetRequest {
    std::string email;
    std::string token;
    std::chrono::system_clock::time_point expiresAt;
  };
  std::variant<ResetRequest, std::string> StartReset(std::string_view email);
  // Empty on success, else the failure text.
  std::string FinishReset(std::string_view token, std::string_view newPassword);

  // A token that opens a new session of uid later without its password (a
  // device coming back after its connection or the server broke): kept as a
  // hash, on disk, until it is used, dropped or expired. Empty when it could
  // not be stored.
  std::string IssueResumeToken(std::string_view uid, std::chrono::seconds lifetime);
  // A new session of the token's account; the token is used up.
  SessionOrError Resume(std::string_view resumeToken);
  void DropResumeToken(std::string_view resumeToken);

 private:
  using Tokens = std::unordered_map<std::string, StoredToken>;
  // Under mutex_: the live token of that hash; an expired one is forgotten
  // and expired tells so.
  const StoredToken* LiveToken(TokenKind kind, const std::string& tokenHash, bool& expired);
  void ForgetToken(TokenKind kind, const std::string& tokenHash);
  // Under mutex_: the live token of that hash, taken out so it serves once;
  // from the store itself when it is shared.
  std::optional<StoredToken> TakeLiveToken(TokenKind kind, const std::string& tokenHash,
                                           bool& expired);
  // Under mutex_, for a shared store: what the store holds now of the
  // account of that e-mail key (or uid) replaces what was known of it.
  void RefreshAccount(const std::string& emailKey);
  void RefreshAccountOfUid(const std::string& uid);
  void Remember(StoredAccount account);
  Tokens& TokensOf(TokenKind kind) { return kind == TokenKind::PasswordReset ? resetTokens_ : resumeTokens_; }

  std::optional<std::string> Hash(std::string_view password) const;
  Session OpenSession(const StoredAccount& account);
  std::chrono::system_clock::time_point Now() const;

  AccountStore& store_;
  const Options options_;

  mutable std::mutex mutex_;
  std::unordered_map<std::string, StoredAccount> byEmailKey_;
  std::unordered_map<std::string, std::string> emailKeyByUid_;
  struct LiveSession {
    std::string uid;
    std::string origin;
  };
  std::unordered_map<std::string, LiveSession> sessions_;
  Tokens resetTokens_;
  Tokens resumeTokens_;
};

}  // namespace vesk::services::backend
