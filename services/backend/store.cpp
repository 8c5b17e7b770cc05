#include "services/backend/store.h"

#include <sqlite3.h>

#include <utility>

namespace vesk::services::backend {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS records(
  path TEXT PRIMARY KEY,
  value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS accounts(
  uid TEXT PRIMARY KEY,
  email TEXT NOT NULL,
  email_key TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS reset_tokens(
  token_hash TEXT PRIMARY KEY,
  uid TEXT NOT NULL,
  expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS events(
  id INTEGER PRIMARY KEY,
  at_ms INTEGER NOT NULL,
  uid TEXT NOT NULL,
  name TEXT NOT NULL);
)sql";

// One prepared statement; values are always bound, never spliced into SQL.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) statement_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return statement_ != nullptr; }

  Statement& Bind(int index, std::string_view text) {
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int index, std::int64_t number) {
    sqlite3_bind_int64(statement_, index, number);
    return *this;
  }

  // True while there is a row to read.
  bool Step() { return sqlite3_step(statement_) == SQLITE_ROW; }
  // Runs a statement that returns no rows.
  bool Run() {
    const int result = sqlite3_step(statement_);
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    return result == SQLITE_DONE;
  }

  std::string Text(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
  }
  std::int64_t Integer(int column) const { return sqlite3_column_int64(statement_, column); }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace

Store::Store(const std::filesystem::path& file, std::function<void(std::string_view)> log)
    : log_(std::move(log)) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    Report("cannot open " + file.string());
    sqlite3_close(db_);
    db_ = nullptr;
    return;
  }
  sqlite3_busy_timeout(db_, 5000);
  // WAL with NORMAL sync: a commit survives a crash of the process; only a
  // power cut may lose the last commits, never corrupt the file.
  if (!Exec("PRAGMA journal_mode=WAL;") || !Exec("PRAGMA synchronous=NORMAL;") || !Exec(kSchema)) {
    Report("cannot set up " + file.string());
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

Store::~Store() {
  sqlite3_close(db_);
}

void Store::Report(std::string_view what) const {
  std::string line = "backend store: ";
  line += what;
  if (db_) {
    line += ": ";
    line += sqlite3_errmsg(db_);
  }
  log_(line);
}

bool Store::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  std::string line = "statement failed: ";
  line += message ? message : "unknown error";
  sqlite3_free(message);
  log_("backend store: " + line);
  return false;
}

void Store::LoadRecords(
    const std::function<void(const std::string&, const std::string&)>& onRecord) const {
  std::lock_guard lock(mutex_);
  if (!db_) return;
  Statement select(db_, "SELECT path, value FROM records ORDER BY rowid");
  while (select.Ok() && select.Step()) onRecord(select.Text(0), select.Text(1));
}

std::vector<StoredAccount> Store::LoadAccounts() const {
  std::lock_guard lock(mutex_);
  std::vector<StoredAccount> accounts;
  if (!db_) return accounts;
  Statement select(db_,
                   "SELECT uid, email, email_key, password_hash, display_name FROM accounts "
                   "ORDER BY rowid");
  while (select.Ok() && select.Step()) {
    accounts.push_back(
        {select.Text(0), select.Text(1), select.Text(2), select.Text(3), select.Text(4)});
  }
  return accounts;
}

std::vector<StoredResetToken> Store::LoadResetTokens() const {
  std::lock_guard lock(mutex_);
  std::vector<StoredResetToken> tokens;
  if (!db_) return tokens;
  Statement select(db_, "SELECT token_hash, uid, expires_at FROM reset_tokens");
  while (select.Ok() && select.Step()) {
    tokens.push_back({select.Text(0), select.Text(1), select.Integer(2)});
  }
  return tokens;
}

bool Store::InsertAccount(const StoredAccount& account) {
  std::lock_guard lock(mutex_);
  if (!db_) return true;
  Statement insert(db_,
                   "INSERT INTO accounts(uid, email, email_key, password_hash, display_name) "
                   "VALUES(?1, ?2, ?3, ?4, ?5)");
  const bool ok = insert.Ok() && insert.Bind(1, account.uid)
                                     .Bind(2, account.email)
                                     .Bind(3, account.emailKey)
                                     .Bind(4, account.passwordHash)
                                     .Bind(5, account.displayName)
                                     .Run();
  if (!ok) Report("cannot store an account");
  return ok;
}

bool Store::UpdatePasswordHash(std::string_view uid, std::string_view passwordHash) {
  std::lock_guard lock(mutex_);
  if (!db_) return true;
  Statement update(db_, "UPDATE accounts SET password_hash = ?2 WHERE uid = ?1");
  const bool ok = update.Ok() && update.Bind(1, uid).Bind(2, passwordHash).Run();
  if (!ok) Report("cannot store a password change");
  return ok;
}

bool Store::InsertResetToken(const StoredResetToken& token) {
  std::lock_guard lock(mutex_);
  if (!db_) return true;
  Statement insert(db_, "INSERT INTO reset_tokens(token_hash, uid, expires_at) VALUES(?1, ?2, ?3)");
  const bool ok = insert.Ok() &&
                  insert.Bind(1, token.tokenHash).Bind(2, token.uid).Bind(3, token.expiresAt).Run();
  if (!ok) Report("cannot store a reset token");
  return ok;
}

bool Store::DeleteResetToken(std::string_view tokenHash) {
  std::lock_guard lock(mutex_);
  if (!db_) return true;
  Statement remove(db_, "DELETE FROM reset_tokens WHERE token_hash = ?1");
  const bool ok = remove.Ok() && remove.Bind(1, tokenHash).Run();
  if (!ok) Report("cannot remove a reset token");
  return ok;
}

bool Store::WriteBatch(const std::vector<RecordChange>& changes,
                       const std::vector<AnalyticsEvent>& events) {
  std::lock_guard lock(mutex_);
  if (!db_) return true;
  if (!Exec("BEGIN")) return false;
  Statement upsert(db_,
                   "INSERT INTO records(path, value) VALUES(?1, ?2) "
                   "ON CONFLICT(path) DO UPDATE SET value = excluded.value");
  Statement remove(db_, "DELETE FROM records WHERE path = ?1");
  // Rows below a top-level key; compared by prefix, since keys may hold the
  // characters LIKE treats as wildcards.
  Statement removeBelow(db_,
                        "DELETE FROM records WHERE substr(path, 1, length(?1) + 1) = ?1 || '/'");
  Statement insertEvent(db_, "INSERT INTO events(at_ms, uid, name) VALUES(?1, ?2, ?3)");
  bool ok = upsert.Ok() && remove.Ok() && removeBelow.Ok() && insertEvent.Ok();
  for (const RecordChange& change : changes) {
    if (!ok) break;
    if (change.topLevel) ok = removeBelow.Bind(1, change.path).Run();
    if (ok && change.value) {
      ok = upsert.Bind(1, change.path).Bind(2, *change.value).Run();
    } else if (ok) {
      ok = remove.Bind(1, change.path).Run();
    }
  }
  for (const AnalyticsEvent& event : events) {
    if (!ok) break;
    ok = insertEvent.Bind(1, event.atMillis).Bind(2, event.uid).Bind(3, event.name).Run();
  }
  if (!ok) {
    Report("cannot write a batch");
    Exec("ROLLBACK");
    return false;
  }
  return Exec("COMMIT");
}

}  // namespace vesk::services::backend
