#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "services/backend/shared_store.h"
#include "services/redis_store/redis_address.h"
#include "services/redis_store/redis_link.h"

namespace vesk::services::redis_store {

class RedisLinks;
class RedisPipe;
class RedisWatch;

// How Redis keeps what it acknowledged: its append-only file, written to
// disk every second (a crash of the machine may lose the last second) or
// before every answer (nothing acknowledged is lost, at a cost per write).
enum class AppendFsync { EVERYSEC, ALWAYS };

struct RedisStoreSettings {
  RedisAddress address;
  AppendFsync fsync = AppendFsync::EVERYSEC;
  // Set the AOF up on every connection (CONFIG SET appendonly, appendfsync);
  // off for a Redis whose operators keep CONFIG to themselves.
  bool configureAof = true;
  // How long a command waits for a Redis that is away (restarting).
  std::chrono::milliseconds patience{10000};
  std::function<void(std::string_view)> log;
};

// The backend of every node kept in one Redis (see redis_keys.h for the
// names, redis_scripts.h for the record's form): the shared store of
// services/backend.
class RedisStore : public backend::SharedStore {
 public:
  explicit RedisStore(RedisStoreSettings settings);
  ~RedisStore() override;

  // Whether Redis answers (within the patience); why not when it does not.
  bool Reachable(std::string& error);

  std::vector<backend::StoredAccount> LoadAccounts() const override { return {}; }
  std::vector<backend::StoredToken> LoadTokens(backend::TokenKind) const override { return {}; }
  bool InsertAccount(const backend::StoredAccount& account) override;
  bool UpdatePasswordHash(std::string_view uid, std::string_view passwordHash) override;
  bool InsertToken(backend::TokenKind kind, const backend::StoredToken& token) override;
  bool DeleteToken(backend::TokenKind kind, std::string_view tokenHash) override;
  std::optional<backend::StoredAccount> FindAccount(std::string_view emailKey) const override;
  std::optional<backend::StoredAccount> FindAccountOfUid(std::string_view uid) const override;
  std::optional<backend::StoredToken> TakeToken(backend::TokenKind kind,
                                                std::string_view tokenHash) override;

  void Watch(Watcher watcher) override;
  std::optional<backend::SharedRecordText> Load(const backend::TreePath& record,
                                                std::string& error) override;
  std::optional<std::uint64_t> Version(const backend::TreePath& record,
                                      std::string& error) override;
  backend::CommitResult Commit(const backend::TreePath& record, std::uint64_t version,
                               const backend::SharedPatch& patch, bool whole) override;
  void CommitAsync(const backend::TreePath& record, std::uint64_t version,
                   const backend::SharedPatch& patch, bool whole, CommitDone done) override;
  void ClaimTurn(const backend::TreePath& record) override;
  void Compact(const backend::TreePath& record, std::uint64_t version,
               const std::string& text) override;
  void AppendEvent(const backend::AnalyticsEvent& event) override;
  std::vector<backend::TreePath> Records(std::string& error) override;
  std::optional<std::set<std::string>> ShareConnected(const std::string& node,
                                                      const std::set<std::string>& connected,
                                                      std::chrono::seconds keep) override;
  bool HoldHousekeeping(const std::string& node, std::chrono::seconds keep) override;

 private:
  // Every key matching pattern (SCAN, so Redis is never held up by it).
  std::optional<std::vector<std::string>> Keys(std::string_view pattern, std::string& error);
  void OnMessage(const std::string& channel, const std::string& message);
  void Log(std::string_view line) const;
  // How link_ and pipe_ connect.
  RedisLink::Options LinkOptions();

  const RedisStoreSettings settings_;
  // This store's name when it holds a record's turn.
  const std::string node_;
  std::unique_ptr<RedisLinks> link_;
  // The commits of clients' writes, many on their way at once. Ended first,
  // since their callbacks use the rest.
  std::vector<std::unique_ptr<RedisPipe>> pipes_;
  std::unique_ptr<RedisWatch> watch_;
  std::mutex watchedMutex_;
  std::map<std::string, backend::TreePath> recordOfChannel_;
  std::mutex watcherMutex_;
  Watcher watcher_;
};

}  // namespace vesk::services::redis_store
