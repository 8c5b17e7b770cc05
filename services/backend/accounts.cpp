/*
 * Creates accounts, checks passwords and hands out sessions and one-time tokens, with maps in
 * memory in front of an AccountStore. When the store is not shared, the maps filled at
 * construction answer the lookups; when it is shared, the account in question is fetched again
 * first and tokens are taken from the store itself. Changes go to the store before the maps, so a
 * refused write leaves no account or token known only here. One mutex guards the maps, and the
 * slow password work runs between two locked sections, the second of which looks things up afresh.
 * Sessions live in memory only.
 */
#include "services/backend/accounts.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "services/backend/random_tokens.h"

namespace vesk::services::backend {

namespace {

// The texts the app's screens look for are parts of these.
constexpr const char* kEmailInUse = "The email address is already in use by another account.";
constexpr const char* kWrongPassword =
    "The password is invalid or the user does not have a password.";
constexpr const char* kNoUser =
    "There is no user record corresponding to this identifier. The user may have been deleted.";
constexpr const char* kBadEmail = "The email address is badly formatted.";
constexpr const char* kWeakPassword =
    "The given password is invalid. Password should be at least 6 characters.";
constexpr const char* kBadResetToken =
    "The password reset code is invalid or has already been used.";
constexpr const char* kExpiredResetToken = "The password reset code has expired.";
constexpr const char* kSessionEnded = "The session has ended; sign in again.";

// Counted in bytes, as size() gives it: a password of five bytes is refused and one of six is
// taken.
constexpr std::size_t kMinPasswordLength = 6;
constexpr std::size_t kMaxEmailLength = 254;
// Each character carries 6 bits, so 21 bytes are 168 bits and fill 28 characters without padding.
constexpr std::size_t kAccountIdBytes = 21;  // 28 characters
constexpr std::size_t kSessionTokenBytes = 32;

std::string EmailKey(std::string_view email) {
  std::string key(email);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key;
}

// A rough check of shape only: exactly one @ with something on both sides, and no spaces or
// control characters. "a@b" passes; "@b", "a@" and "a@b@c" do not. Bytes above 0x7f are let
// through.
bool LooksLikeEmail(std::string_view email) {
  const std::size_t at = email.find('@');
  return email.size() <= kMaxEmailLength && at != std::string_view::npos && at > 0 &&
         at + 1 < email.size() && email.find('@', at + 1) == std::string_view::npos &&
         std::none_of(email.begin(), email.end(),
                      [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

// Drops the fraction of a second. A token due at 100.9 is stored as 100 and counts as expired once
// the clock reads 100.0, so it can lapse up to a second early but not late.
std::int64_t SecondsSinceEpoch(std::chrono::system_clock::time_point when) {
  return std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
}

}  // namespace

// Keeps a reference to the store, which must therefore outlive this object.
Accounts::Accounts(AccountStore& store, Options options) : store_(store), options_(std::move(options)) {
  // Safe to call again; it makes libsodium's random source ready. Without
  // it no id or token could be drawn safely.
  if (sodium_init() < 0) std::abort();
  for (StoredAccount& account : store_.LoadAccounts()) Remember(std::move(account));
  for (const TokenKind kind : {TokenKind::PasswordReset, TokenKind::SessionResume}) {
    for (StoredToken& token : store_.LoadTokens(kind)) {
      // The token keeps its own hash as well, so the key is a copy made before the token is moved
      // into the map.
      std::string key = token.tokenHash;
      TokensOf(kind).emplace(std::move(key), std::move(token));
    }
  }
}

// The pointer leads into the token map and holds only until that entry is erased, so the caller
// must stay under mutex_ while using it. Null with expired false means the hash is unknown here.
const StoredToken* Accounts::LiveToken(TokenKind kind, const std::string& tokenHash,
                                       bool& expired) {
  expired = false;
  Tokens& tokens = TokensOf(kind);
  const auto found = tokens.find(tokenHash);
  if (found == tokens.end()) return nullptr;
  if (SecondsSinceEpoch(Now()) >= found->second.expiresAt) {
    ForgetToken(kind, tokenHash);
    expired = true;
    return nullptr;
  }
  return &found->second;
}

void Accounts::ForgetToken(TokenKind kind, const std::string& tokenHash) {
  store_.DeleteToken(kind, tokenHash);
  TokensOf(kind).erase(tokenHash);
}

// Leaves expired true only when the token was found but too old, which lets FinishReset word its
// failure accordingly.
std::optional<StoredToken> Accounts::TakeLiveToken(TokenKind kind, const std::string& tokenHash,
                                                   bool& expired) {
  expired = false;
  if (!store_.Shared()) {
    const StoredToken* found = LiveToken(kind, tokenHash, expired);
    if (found == nullptr) return std::nullopt;
    // Copied first, because ForgetToken destroys the entry that found points to.
    StoredToken token = *found;
    ForgetToken(kind, tokenHash);
    return token;
  }
  // The copy in memory goes whatever the store answers, as another node may already have used the
  // token.
  TokensOf(kind).erase(tokenHash);
  std::optional<StoredToken> token = store_.TakeToken(kind, tokenHash);
  // TakeToken has already removed the token, so an expired one needs no further clearing away.
  if (token && SecondsSinceEpoch(Now()) >= token->expiresAt) {
    expired = true;
    return std::nullopt;
  }
  return token;
}

// Keeps the two maps in step: uid leads to the e-mail key, and that key to the account. A record
// already held under the key is replaced, which is what the refreshes rely on.
void Accounts::Remember(StoredAccount account) {
  emailKeyByUid_[account.uid] = account.emailKey;
  std::string key = account.emailKey;
  byEmailKey_.insert_or_assign(std::move(key), std::move(account));
}

void Accounts::RefreshAccount(const std::string& emailKey) {
  if (!store_.Shared()) return;
  if (std::optional<StoredAccount> account = store_.FindAccount(emailKey)) {
    Remember(std::move(*account));
  } else {
    // Only the record goes; the uid may still lead to this key. Lookups by uid must therefore also
    // check that byEmailKey_ has the account.
    byEmailKey_.erase(emailKey);
  }
}

// Unlike RefreshAccount, this leaves the maps as they are when the store gives no account.
void Accounts::RefreshAccountOfUid(const std::string& uid) {
  if (!store_.Shared()) return;
  if (std::optional<StoredAccount> account = store_.FindAccountOfUid(uid)) {
    Remember(std::move(*account));
  }
}

std::chrono::system_clock::time_point Accounts::Now() const {
  return options_.now ? options_.now() : std::chrono::system_clock::now();
}

// Touches no guarded state, so it is called without the lock. The result holds the salt and the
// cost settings along with the hash, so verifying needs nothing else and hashes of either cost can
// stand side by side. None means the hashing failed, usually for want of memory.
std::optional<std::string> Accounts::Hash(std::string_view password) const {
  const unsigned long long opsLimit = options_.minimumHashCost
                                          ? crypto_pwhash_argon2id_OPSLIMIT_MIN
                                          : crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE;
  const std::size_t memLimit = options_.minimumHashCost
                                   ? crypto_pwhash_argon2id_MEMLIMIT_MIN
                                   : crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE;
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), opsLimit, memLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return std::nullopt;
  }
  return std::string(hash);
}

// Writes to sessions_, so the caller must hold mutex_. The origin starts empty until SetOrigin
// names it.
Session Accounts::OpenSession(const StoredAccount& account) {
  std::string token = RandomUrlSafeText(kSessionTokenBytes);
  sessions_[token] = LiveSession{account.uid, {}};
  return Session{Account{account.uid, account.email, account.displayName}, std::move(token)};
}

Accounts::SessionOrError Accounts::Create(std::string_view email, std::string_view password) {
  if (!LooksLikeEmail(email)) return std::string(kBadEmail);
  if (password.size() < kMinPasswordLength) return std::string(kWeakPassword);
  const std::string key = EmailKey(email);
  {
    // This early check spares the costly hashing for an address already taken. The lock ends with
    // the block, so the answer has to be checked again below.
    std::lock_guard lock(mutex_);
    RefreshAccount(key);
    if (byEmailKey_.count(key)) return std::string(kEmailInUse);
  }
  std::optional<std::string> hash = Hash(password);
  if (!hash) return std::string("The account could not be created: out of memory.");

  std::lock_guard lock(mutex_);
  if (byEmailKey_.count(key)) return std::string(kEmailInUse);  // created meanwhile
  StoredAccount account{RandomUrlSafeText(kAccountIdBytes), std::string(email), key,
                        std::move(*hash), ""};
  // The store has the last word on whether the address is free. For a store that is not shared the
  // refresh does nothing, the key stays unknown and the general failure text is given.
  if (!store_.InsertAccount(account)) {
    // Another node may have taken the address meanwhile.
    RefreshAccount(key);
    if (byEmailKey_.count(key)) return std::string(kEmailInUse);
    return std::string("The account could not be stored. Try again later.");
  }
  emailKeyByUid_[account.uid] = key;
  // The local account has been moved from by now, so the session is opened from the record in the
  // map.
  const StoredAccount& stored = byEmailKey_.emplace(key, std::move(account)).first->second;
  return OpenSession(stored);
}

Accounts::SessionOrError Accounts::SignIn(std::string_view email, std::string_view password) {
  const std::string key = EmailKey(email);
  std::string hash;
  {
    std::lock_guard lock(mutex_);
    RefreshAccount(key);
    const auto found = byEmailKey_.find(key);
    if (found == byEmailKey_.end()) return std::string(kNoUser);
    // Copied out so that the verification can run unlocked.
    hash = found->second.passwordHash;
  }
  if (crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) != 0) {
    return std::string(kWrongPassword);
  }
  std::lock_guard lock(mutex_);
  // Looked up again, since the earlier iterator may not be used once the lock was let go and the
  // account may have gone meanwhile.
  const auto found = byEmailKey_.find(key);
  if (found == byEmailKey_.end()) return std::string(kNoUser);
  return OpenSession(found->second);
}

void Accounts::EndSession(std::string_view token) {
  std::lock_guard lock(mutex_);
  sessions_.erase(std::string(token));
}

// The map is keyed by std::string, so the view is copied for the lookup.
std::string Accounts::UidOfSession(std::string_view token) const {
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(std::string(token));
  return found != sessions_.end() ? found->second.uid : std::string();
}

void Accounts::SetOrigin(std::string_view token, std::string origin) {
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(std::string(token));
  if (found != sessions_.end()) found->second.origin = std::move(origin);
}

std::string Accounts::OriginOfSession(std::string_view token) const {
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(std::string(token));
  return found != sessions_.end() ? found->second.origin : std::string();
}

std::variant<Accounts::ResetRequest, std::string> Accounts::StartReset(std::string_view email) {
  std::lock_guard lock(mutex_);
  RefreshAccount(EmailKey(email));
  const auto found = byEmailKey_.find(EmailKey(email));
  if (found == byEmailKey_.end()) return std::string(kNoUser);
  std::string token = RandomUrlSafeText(kSessionTokenBytes);
  const auto expiresAt = Now() + options_.resetTokenLifetime;
  // Only the hash is stored; the token itself leaves through ResetRequest and cannot be read back
  // later.
  StoredToken stored{HashOfToken(token), found->second.uid, SecondsSinceEpoch(expiresAt)};
  if (!store_.InsertToken(TokenKind::PasswordReset, stored)) {
    return std::string("The password reset could not be started. Try again later.");
  }
  std::string tokenHash = stored.tokenHash;
  resetTokens_.emplace(std::move(tokenHash), std::move(stored));
  return ResetRequest{found->second.email, std::move(token), expiresAt};
}

std::string Accounts::FinishReset(std::string_view token, std::string_view newPassword) {
  const std::string tokenHash = HashOfToken(token);
  std::string uid;
  {
    std::lock_guard lock(mutex_);
    // A password that is too short is turned down before the token is taken, so the same code can
    // be tried again with a better one. A shared store is not asked about the token here, so the
    // password is what gets reported.
    if (newPassword.size() < kMinPasswordLength) {
      bool expired = false;
      if (store_.Shared() || LiveToken(TokenKind::PasswordReset, tokenHash, expired) != nullptr) {
        return kWeakPassword;
      }
      return expired ? kExpiredResetToken : kBadResetToken;
    }
    // Consumed before the slow hashing, so the token cannot be used twice.
    bool expired = false;
    const std::optional<StoredToken> found =
        TakeLiveToken(TokenKind::PasswordReset, tokenHash, expired);
    if (!found) return expired ? kExpiredResetToken : kBadResetToken;
    // From here on the token is spent, even if hashing or storing fails; another try then needs a
    // new reset.
    uid = found->uid;
  }
  std::optional<std::string> hash = Hash(newPassword);
  if (!hash) return "The password could not be changed: out of memory.";

  std::lock_guard lock(mutex_);
  // Another node may have changed the account, and the new hash should go into its current record.
  RefreshAccountOfUid(uid);
  const auto key = emailKeyByUid_.find(uid);
  const auto account = key != emailKeyByUid_.end() ? byEmailKey_.find(key->second) : byEmailKey_.end();
  if (account == byEmailKey_.end()) return kNoUser;
  if (!store_.UpdatePasswordHash(uid, *hash)) {
    return "The password could not be stored. Try again later.";
  }
  account->second.passwordHash = std::move(*hash);
  return {};
}

// The uid must belong to an account known here, else the result is empty, just as when the store
// refuses the token.
std::string Accounts::IssueResumeToken(std::string_view uid, std::chrono::seconds lifetime) {
  std::lock_guard lock(mutex_);
  if (!emailKeyByUid_.contains(std::string(uid))) return {};
  std::string token = RandomUrlSafeText(kSessionTokenBytes);
  StoredToken stored{HashOfToken(token), std::string(uid), SecondsSinceEpoch(Now() + lifetime)};
  if (!store_.InsertToken(TokenKind::SessionResume, stored)) return {};
  std::string tokenHash = stored.tokenHash;
  resumeTokens_.emplace(std::move(tokenHash), std::move(stored));
  return token;
}

// The token is used up even when its account turns out to be gone. A client that wants to resume
// again needs a new one from IssueResumeToken.
Accounts::SessionOrError Accounts::Resume(std::string_view resumeToken) {
  const std::string tokenHash = HashOfToken(resumeToken);
  std::lock_guard lock(mutex_);
  bool expired = false;
  const std::optional<StoredToken> found =
      TakeLiveToken(TokenKind::SessionResume, tokenHash, expired);
  if (!found) return std::string(kSessionEnded);
  RefreshAccountOfUid(found->uid);
  const auto key = emailKeyByUid_.find(found->uid);
  if (key == emailKeyByUid_.end()) return std::string(kSessionEnded);
  const auto account = byEmailKey_.find(key->second);
  if (account == byEmailKey_.end()) return std::string(kSessionEnded);
  return OpenSession(account->second);
}

void Accounts::DropResumeToken(std::string_view resumeToken) {
  std::lock_guard lock(mutex_);
  const std::string tokenHash = HashOfToken(resumeToken);
  // A node of a shared store may not know a token that another node issued, so the store is asked
  // regardless. Otherwise the map tells, and an unknown token costs no store call.
  if (store_.Shared() || resumeTokens_.contains(tokenHash)) {
    ForgetToken(TokenKind::SessionResume, tokenHash);
  }
}

}  // namespace vesk::services::backend
