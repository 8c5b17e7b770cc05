/*
 * Keeps records, their patches, accounts, tokens and events in one SQLite database, over a single
 * connection. The constructor opens and checks the database, and may move a damaged file aside and
 * try once more. After that each load or write takes mutex_ first and gives up at once when the
 * store is not usable. A load that hits a read error makes the store unusable for good, while a
 * failed write is only told to the caller or the log and leaves it usable. WriteBatch keeps its
 * statements between calls; the other methods prepare theirs anew.
 */
#include "services/backend/store.h"

#include <sqlite3.h>

#include <utility>

namespace vesk::services::backend {

namespace {

// Runs at every open, so each statement must do nothing when its table or index is already there.
// A new record_patches row gets an id above the largest one present, which is what lets
// LoadRecords replay patches in the order they were written. Their value may be NULL, meaning the
// write left nothing at that path.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS records(
  path TEXT PRIMARY KEY,
  value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS record_patches(
  id INTEGER PRIMARY KEY,
  record TEXT NOT NULL,
  path TEXT NOT NULL,
  value TEXT);
CREATE INDEX IF NOT EXISTS record_patches_by_record ON record_patches(record);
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
CREATE TABLE IF NOT EXISTS resume_tokens(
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
    // A statement that does not prepare stays null; callers ask Ok() before they bind or step.
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) statement_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return statement_ != nullptr; }

  Statement& Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's view need not outlive this
    // call.
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  // None binds NULL.
  Statement& BindOptional(int index, const std::optional<std::string>& text) {
    if (text) return Bind(index, *text);
    sqlite3_bind_null(statement_, index);
    return *this;
  }
  Statement& Bind(int index, std::int64_t number) {
    sqlite3_bind_int64(statement_, index, number);
    return *this;
  }

  // True while there is a row to read.
  bool Step() {
    // Kept for Finished(), since a loop over Step() ends the same way at the last row and at an
    // error.
    last_ = sqlite3_step(statement_);
    return last_ == SQLITE_ROW;
  }
  // After the last Step: whether every row was read, not cut off by an error.
  bool Finished() const { return last_ == SQLITE_DONE; }
  // Runs a statement that returns no rows.
  bool Run() {
    // The result is taken before the reset, which makes the statement ready for its next use;
    // WriteBatch runs the same one many times. Clearing the bindings keeps one row's values from
    // reaching the next.
    const int result = sqlite3_step(statement_);
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    return result == SQLITE_DONE;
  }

  std::string Text(int column) const {
    // The text is fetched before its byte count, because the fetch may convert the column and the
    // count must be that of the converted text. NULL reads as an empty string; use OptionalText
    // where the two differ.
    const auto* text = sqlite3_column_text(statement_, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
  }
  std::optional<std::string> OptionalText(int column) const {
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return Text(column);
  }
  std::int64_t Integer(int column) const { return sqlite3_column_int64(statement_, column); }

 private:
  sqlite3_stmt* statement_ = nullptr;
  int last_ = SQLITE_OK;
};

}  // namespace

struct Store::BatchStatements {
  explicit BatchStatements(sqlite3* db)
      : upsert(db,
               "INSERT INTO records(path, value) VALUES(?1, ?2) "
               "ON CONFLICT(path) DO UPDATE SET value = excluded.value"),
        remove(db, "DELETE FROM records WHERE path = ?1"),
        // Rows below a top-level key; compared by prefix, since keys may
        // hold the characters LIKE treats as wildcards.
        removeBelow(db, "DELETE FROM records WHERE substr(path, 1, length(?1) + 1) = ?1 || '/'"),
        insertPatch(db, "INSERT INTO record_patches(record, path, value) VALUES(?1, ?2, ?3)"),
        removePatches(db, "DELETE FROM record_patches WHERE record = ?1"),
        removePatchesBelow(
            db, "DELETE FROM record_patches WHERE substr(record, 1, length(?1) + 1) = ?1 || '/'"),
        insertEvent(db, "INSERT INTO events(at_ms, uid, name) VALUES(?1, ?2, ?3)") {}

  bool Ok() const {
    return upsert.Ok() && remove.Ok() && removeBelow.Ok() && insertPatch.Ok() &&
           removePatches.Ok() && removePatchesBelow.Ok() && insertEvent.Ok();
  }

  Statement upsert;
  Statement remove;
  Statement removeBelow;
  Statement insertPatch;
  Statement removePatches;
  Statement removePatchesBelow;
  Statement insertEvent;
};

// Opening is tried at most twice: the second time only when the first found damage, recovery is
// allowed and the file could be moved. Whatever problem is left then closes the connection and
// stays in problem_. It is set without problemMutex_, as no other thread can have the object yet.
Store::Store(const std::filesystem::path& file, const StoreOptions& options,
             std::function<void(std::string_view)> log)
    : file_(file), busyTimeout_(options.busyTimeout), log_(std::move(log)) {
  std::optional<StoreProblem> problem = Open();
  if (problem && problem->damaged && options.recoverDamaged) {
    // The connection must let go of the file before it is moved.
    Close();
    std::string error;
    const auto now = options.now ? options.now() : std::chrono::system_clock::now();
    if (const auto aside = MoveDatabaseAside(file_, now, error)) {
      log_("backend store: " + problem->message + "; moved it aside to " + aside->string() +
           " and started a fresh database");
      // Replaces the first problem: none after a good fresh start, so the block below is skipped.
      problem = Open();
    } else {
      problem->message += "; " + error;
    }
  }
  if (problem) {
    Close();
    log_("backend store: " + problem->message);
    problem_ = std::move(problem);
  }
  usable_ = !problem_;
}

std::optional<StoreProblem> Store::Open() {
  if (file_ != ":memory:") {
    if (std::optional<StoreProblem> problem = PrepareDatabaseFile(file_)) return problem;
  }
  auto failed = [this](std::string_view what) {
    // The low byte is the primary code, so extended codes count too: 267 (SQLITE_CORRUPT_VTAB) &
    // 0xff is 11, SQLITE_CORRUPT. Only damage found this way, or by the check below, lets the
    // constructor move the file aside; a locked or forbidden file stays where it is.
    const int code = db_ ? sqlite3_errcode(db_) & 0xff : SQLITE_CANTOPEN;
    return StoreProblem{Failure(what), code == SQLITE_NOTADB || code == SQLITE_CORRUPT};
  };
  // SQLite usually gives a handle even when opening fails; it holds the error text for Failure,
  // and the constructor's Close frees it.
  if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    return failed("cannot open it");
  }
  sqlite3_busy_timeout(db_, static_cast<int>(busyTimeout_.count()));
  // WAL with NORMAL sync: a commit survives a crash of the process; only a
  // power cut may lose the last commits, never corrupt the file.
  if (!Exec("PRAGMA journal_mode=WAL;") || !Exec("PRAGMA synchronous=NORMAL;")) {
    return failed("cannot set it up");
  }
  // A file cut short or overwritten in part opens and fails later, when the
  // rows it lost are read: look at every page now.
  Statement check(db_, "PRAGMA quick_check");
  if (!check.Ok() || !check.Step()) return failed("cannot check it");
  if (const std::string verdict = check.Text(0); verdict != "ok") {
    return StoreProblem{file_.string() + " is damaged: " + verdict, true};
  }
  if (!Exec(kSchema)) return failed("cannot set it up");
  return std::nullopt;
}

// May be called twice, as after a failed start and again by the destructor: closing a null
// connection does nothing.
void Store::Close() {
  batch_.reset();  // statements go before their connection
  sqlite3_close(db_);
  db_ = nullptr;
}

Store::~Store() {
  Close();
}

std::optional<StoreProblem> Store::Problem() const {
  // A lock apart from mutex_, because WriteBatch calls this while it holds mutex_, which cannot be
  // locked twice by one thread.
  std::lock_guard lock(problemMutex_);
  return problem_;
}

// Reads the connection's latest error, so it must be called before any further SQLite call
// replaces that.
std::string Store::Failure(std::string_view what) const {
  std::string line = file_.string();
  line += ": ";
  line += what;
  line += ": ";
  line += db_ ? sqlite3_errmsg(db_) : "out of memory";
  return line;
}

void Store::Report(std::string_view what) const {
  log_("backend store: " + Failure(what));
}

// Called by the loads with mutex_ held. The first problem is kept, and clearing usable_ makes
// later loads and writes return early.
void Store::Unreadable(std::string_view what) const {
  StoreProblem problem{Failure(what), false};
  log_("backend store: " + problem.message);
  std::lock_guard lock(problemMutex_);
  if (!problem_) problem_ = std::move(problem);
  usable_ = false;
}

bool Store::Exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void Store::LoadRecords(
    const std::function<void(const std::string&, const std::string&)>& onRecord,
    const std::function<void(const std::string&, const RecordPatch&)>& onPatch) const {
  // Held during the callbacks too, so they must not call a load or write of this store.
  std::lock_guard lock(mutex_);
  if (!Usable()) return;
  // An upsert keeps a row's rowid, so a record rewritten in place keeps its position; one deleted
  // and written again usually moves to the end.
  Statement select(db_, "SELECT path, value FROM records ORDER BY rowid");
  while (select.Ok() && select.Step()) onRecord(select.Text(0), select.Text(1));
  if (!select.Ok() || !select.Finished()) {
    Unreadable("cannot read its records");
    return;
  }
  Statement patches(db_, "SELECT record, path, value FROM record_patches ORDER BY id");
  while (patches.Ok() && patches.Step()) {
    onPatch(patches.Text(0), RecordPatch{patches.Text(1), patches.OptionalText(2)});
  }
  if (!patches.Ok() || !patches.Finished()) Unreadable("cannot read its record patches");
}

std::vector<StoredAccount> Store::LoadAccounts() const {
  std::lock_guard lock(mutex_);
  std::vector<StoredAccount> accounts;
  if (!Usable()) return accounts;
  Statement select(db_,
                   "SELECT uid, email, email_key, password_hash, display_name FROM accounts "
                   "ORDER BY rowid");
  while (select.Ok() && select.Step()) {
    accounts.push_back(
        {select.Text(0), select.Text(1), select.Text(2), select.Text(3), select.Text(4)});
  }
  // The accounts read before an error are still returned, so a caller must ask Problem() to know
  // that the list is whole.
  if (!select.Ok() || !select.Finished()) Unreadable("cannot read its accounts");
  return accounts;
}

std::vector<StoredToken> Store::LoadTokens(TokenKind kind) const {
  std::lock_guard lock(mutex_);
  std::vector<StoredToken> tokens;
  if (!Usable()) return tokens;
  // A table name cannot be bound, so the kind picks between two fixed statements.
  Statement select(db_, kind == TokenKind::PasswordReset
                            ? "SELECT token_hash, uid, expires_at FROM reset_tokens"
                            : "SELECT token_hash, uid, expires_at FROM resume_tokens");
  while (select.Ok() && select.Step()) {
    tokens.push_back({select.Text(0), select.Text(1), select.Integer(2)});
  }
  if (!select.Ok() || !select.Finished()) {
    Unreadable(kind == TokenKind::PasswordReset ? "cannot read its reset tokens"
                                                : "cannot read its session tokens");
  }
  return tokens;
}

// A uid or email_key that is already stored breaks its unique constraint, so the insert fails, is
// reported and gives false.
bool Store::InsertAccount(const StoredAccount& account) {
  std::lock_guard lock(mutex_);
  if (!Usable()) return false;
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

// True means the statement ran: a uid without an account changes no row and still gives true.
bool Store::UpdatePasswordHash(std::string_view uid, std::string_view passwordHash) {
  std::lock_guard lock(mutex_);
  if (!Usable()) return false;
  Statement update(db_, "UPDATE accounts SET password_hash = ?2 WHERE uid = ?1");
  const bool ok = update.Ok() && update.Bind(1, uid).Bind(2, passwordHash).Run();
  if (!ok) Report("cannot store a password change");
  return ok;
}

bool Store::InsertToken(TokenKind kind, const StoredToken& token) {
  std::lock_guard lock(mutex_);
  if (!Usable()) return false;
  Statement insert(
      db_, kind == TokenKind::PasswordReset
               ? "INSERT INTO reset_tokens(token_hash, uid, expires_at) VALUES(?1, ?2, ?3)"
               : "INSERT INTO resume_tokens(token_hash, uid, expires_at) VALUES(?1, ?2, ?3)");
  const bool ok = insert.Ok() &&
                  insert.Bind(1, token.tokenHash).Bind(2, token.uid).Bind(3, token.expiresAt).Run();
  if (!ok)
    Report(kind == TokenKind::PasswordReset ? "cannot store a reset token"
                                            : "cannot store a session token");
  return ok;
}

bool Store::DeleteToken(TokenKind kind, std::string_view tokenHash) {
  std::lock_guard lock(mutex_);
  if (!Usable()) return false;
  Statement remove(db_, kind == TokenKind::PasswordReset
                            ? "DELETE FROM reset_tokens WHERE token_hash = ?1"
                            : "DELETE FROM resume_tokens WHERE token_hash = ?1");
  const bool ok = remove.Ok() && remove.Bind(1, tokenHash).Run();
  if (!ok)
    Report(kind == TokenKind::PasswordReset ? "cannot remove a reset token"
                                            : "cannot remove a session token");
  return ok;
}

std::optional<std::string> Store::WriteBatch(const std::vector<RecordChange>& changes,
                                             const std::vector<AnalyticsEvent>& events) {
  std::lock_guard lock(mutex_);
  if (!Usable()) {
    const std::optional<StoreProblem> problem = Problem();
    return problem ? problem->message : file_.string() + ": unusable";
  }
  // All that follows is in one transaction, so a failure at any row undoes the rows before it.
  if (!Exec("BEGIN")) return Failure("cannot begin a batch");
  if (!batch_) batch_ = std::make_unique<BatchStatements>(db_);
  BatchStatements& s = *batch_;
  bool ok = s.Ok();
  for (const RecordChange& change : changes) {
    if (!ok) break;
    // Patches are only added; the change's value and topLevel are not looked at then.
    if (!change.patches.empty()) {
      for (const RecordPatch& patch : change.patches) {
        if (!ok) break;
        ok = s.insertPatch.Bind(1, change.path)
                 .Bind(2, patch.path)
                 .BindOptional(3, patch.value)
                 .Run();
      }
      continue;
    }
    // Older patches go before the new value is written, or the next LoadRecords would apply them
    // over it.
    ok = s.removePatches.Bind(1, change.path).Run();
    if (ok && change.topLevel) {
      // For "rooms" the first 6 characters of a path are compared with "rooms/": "rooms/a" goes,
      // "rooms2/a" and "rooms" itself stay.
      ok = s.removeBelow.Bind(1, change.path).Run() &&
           s.removePatchesBelow.Bind(1, change.path).Run();
    }
    if (ok && change.value) {
      ok = s.upsert.Bind(1, change.path).Bind(2, *change.value).Run();
    } else if (ok) {
      ok = s.remove.Bind(1, change.path).Run();
    }
  }
  for (const AnalyticsEvent& event : events) {
    if (!ok) break;
    ok = s.insertEvent.Bind(1, event.atMillis).Bind(2, event.uid).Bind(3, event.name).Run();
  }
  std::optional<std::string> failure;
  if (!ok) {
    // The message is taken before the ROLLBACK below, which would replace SQLite's error text.
    failure = Failure("cannot write a batch");
    // Statements that did not prepare are tried again with the next batch.
    if (!s.Ok()) batch_.reset();
  } else if (!Exec("COMMIT")) {
    failure = Failure("cannot commit a batch");
  }
  // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail. Where
  // SQLite has already rolled back by itself, this one fails harmlessly and its result is ignored.
  if (failure) Exec("ROLLBACK");
  return failure;
}

}  // namespace vesk::services::backend
