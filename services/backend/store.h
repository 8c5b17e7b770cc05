#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace vesk::services::backend {

struct StoredAccount {
  std::string uid;
  std::string email;
  std::string emailKey;  // the e-mail lower-cased, unique
  std::string passwordHash;
  std::string displayName;
};

struct StoredResetToken {
  std::string tokenHash;
  std::string uid;
  std::int64_t expiresAt = 0;  // seconds since the epoch
};

// A changed record: its row path and its value as JSON text, or none when
// the record is gone.
struct RecordChange {
  std::string path;
  std::optional<std::string> value;
  // The row names a whole top-level key: rows below it go too.
  bool topLevel = false;
};

struct AnalyticsEvent {
  std::int64_t atMillis = 0;
  std::string uid;
  std::string name;
};

// The SQLite file of the service (WAL journal). Every statement binds its
// values. Thread-safe: one lock around the connection. When the file cannot
// be opened the store stays closed, and every call does nothing.
class Store {
 public:
  Store(const std::filesystem::path& file, std::function<void(std::string_view)> log);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  bool IsOpen() const { return db_ != nullptr; }

  // Rows in the order they were first written.
  void LoadRecords(
      const std::function<void(const std::string& path, const std::string& value)>& onRecord) const;
  std::vector<StoredAccount> LoadAccounts() const;
  std::vector<StoredResetToken> LoadResetTokens() const;

  bool InsertAccount(const StoredAccount& account);
  bool UpdatePasswordHash(std::string_view uid, std::string_view passwordHash);
  bool InsertResetToken(const StoredResetToken& token);
  bool DeleteResetToken(std::string_view tokenHash);

  // One transaction for a batch of record changes and events.
  bool WriteBatch(const std::vector<RecordChange>& changes,
                  const std::vector<AnalyticsEvent>& events);

 private:
  bool Exec(const char* sql);
  void Report(std::string_view what) const;

  mutable std::mutex mutex_;
  sqlite3* db_ = nullptr;
  std::function<void(std::string_view)> log_;
};

}  // namespace vesk::services::backend
