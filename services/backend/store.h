#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/backend/account_store.h"
#include "services/backend/database_file.h"

struct sqlite3;

namespace vesk::services::backend {

// A write below a record, kept as a row of its own until the record is
// written whole again: the full path written and what it left there as
// JSON text, none when nothing is left.
struct RecordPatch {
  std::string path;
  std::optional<std::string> value;
};

// A changed record: its row path and its value as JSON text, or none when
// the record is gone; or, when patches is not empty, only those patches,
// added after the ones already stored for it. A record written whole drops
// its stored patches.
struct RecordChange {
  std::string path;
  std::optional<std::string> value;
  // The row names a whole top-level key: rows below it go too.
  bool topLevel = false;
  std::vector<RecordPatch> patches;
};

struct AnalyticsEvent {
  std::int64_t atMillis = 0;
  std::string uid;
  std::string name;
};

struct StoreOptions {
  // How long a write waits for a lock another connection holds.
  std::chrono::milliseconds busyTimeout{5000};
  // A damaged file is moved aside (see MoveDatabaseAside) and a fresh
  // database is made in its place; without this the store stays unusable.
  bool recoverDamaged = false;
  // The time in the name of a file moved aside.
  std::function<std::chrono::system_clock::time_point()> now;
};

// The SQLite file of the service (WAL journal), or ":memory:". Every
// statement binds its values. Thread-safe: one lock around the connection.
// A file that cannot be opened, set up, checked or read leaves the store
// unusable: it logs why once, and every load gives nothing and every write
// fails.
class Store final : public AccountStore {
 public:
  Store(const std::filesystem::path& file, const StoreOptions& options,
        std::function<void(std::string_view)> log);
  ~Store() override;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Why the database cannot be used; none while it can.
  std::optional<StoreProblem> Problem() const;
  bool Usable() const { return usable_; }

  // Rows in the order they were first written, then the patches in the
  // order they were written (each to be applied over the tree the rows
  // make).
  void LoadRecords(
      const std::function<void(const std::string& path, const std::string& value)>& onRecord,
      const std::function<void(const std::string& record, const RecordPatch& patch)>& onPatch)
      const;
  std::vector<StoredAccount> LoadAccounts() const override;
  std::vector<StoredToken> LoadTokens(TokenKind kind) const override;

  bool InsertAccount(const StoredAccount& account) override;
  bool UpdatePasswordHash(std::string_view uid, std::string_view passwordHash) override;
  bool InsertToken(TokenKind kind, const StoredToken& token) override;
  bool DeleteToken(TokenKind kind, std::string_view tokenHash) override;

  // One transaction for a batch of record changes and events; gives why it
  // failed (nothing of it is stored then), or none once it is committed.
  std::optional<std::string> WriteBatch(const std::vector<RecordChange>& changes,
                                        const std::vector<AnalyticsEvent>& events);

 private:
  std::optional<StoreProblem> Open();
  void Close();
  bool Exec(const char* sql);
  // The failure just met, with SQLite's word for it.
  std::string Failure(std::string_view what) const;
  void Report(std::string_view what) const;
  // A load stopped by a read error: nothing more is written to a database
  // that was only partly read.
  void Unreadable(std::string_view what) const;

  const std::filesystem::path file_;
  const std::chrono::milliseconds busyTimeout_;
  mutable std::mutex mutex_;
  sqlite3* db_ = nullptr;
  // The statements of WriteBatch, prepared once rather than for every batch.
  struct BatchStatements;
  std::unique_ptr<BatchStatements> batch_;
  std::function<void(std::string_view)> log_;

  mutable std::mutex problemMutex_;
  mutable std::optional<StoreProblem> problem_;
  mutable std::atomic<bool> usable_{false};
};

}  // namespace vesk::services::backend
