#include "cache/sqlite_db.h"

#include <sqlite3.h>

#include <chrono>
#include <climits>
#include <cstring>

namespace ardelink::detail {
namespace {

CacheError::Kind KindOf(int code) {
  // The low byte is the primary code: an extended one such as SQLITE_CORRUPT_VTAB, 267, is masked
  // to 11, SQLITE_CORRUPT, and so counts as damage.
  switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return CacheError::Kind::kDamaged;
    default:
      return CacheError::Kind::kUnavailable;
  }
}

}  // namespace

namespace {

// Once the log holds kLogPagesKept pages after a commit, they are copied
// into the file and the log is emptied (two disk flushes every ten or so
// answers). A run cannot mark pages of the log as copied for the runs after
// it: they read every page of it back, and a log only copied would grow
// for ever. Busy readers elsewhere leave it for a later commit.
int KeepLogShort(void* /*unused*/, sqlite3* db, const char* name, int pages) {
  if (pages >= kLogPagesKept) {
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  return SQLITE_OK;
}

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Statements check the clock after this many steps of SQLite's machine.
constexpr int kStepsBetweenClockReads = 1000;

// As sqlite3_busy_timeout waits: short at first, then longer.
constexpr int kLockWaitsMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};

}  // namespace

int SqliteDb::PastDeadline(void* self) {
  const auto* db = static_cast<const SqliteDb*>(self);
  return SteadyMs() > db->deadline_ms_ ? 1 : 0;
}

int SqliteDb::WaitForLock(void* self, int tries) {
  auto* db = static_cast<SqliteDb*>(self);
  if (tries == 0) db->waited_ms_ = 0;
  if (db->waited_ms_ >= kBusyTimeoutMs) return 0;
  constexpr int kWaits = sizeof kLockWaitsMs / sizeof kLockWaitsMs[0];
  const int wait_ms = kLockWaitsMs[tries < kWaits ? tries : kWaits - 1];
  sqlite3_sleep(wait_ms);
  db->waited_ms_ += wait_ms;
  // Waiting for another writer is not this statement's own time.
  db->StartStatement();
  return 1;
}

void SqliteDb::StartStatement() { deadline_ms_ = SteadyMs() + statement_time_ms_; }

SqliteDb::SqliteDb(const std::string& path, int statement_time_ms)
    : path_(path), statement_time_ms_(statement_time_ms) {
  // Each connection serves one thread at a time, so SQLite's own mutex on
  // it would only cost time. The file may sit where others can write: a
  // link there is not followed.
  const int code = sqlite3_open_v2(
      path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
      nullptr);
  if (code != SQLITE_OK) {
    const std::string detail = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    sqlite3_close(db_);
    db_ = nullptr;
    throw CacheError(KindOf(code), "cache file " + path + ": cannot open: " + detail);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_handler(db_, &WaitForLock, this);
  sqlite3_progress_handler(db_, kStepsBetweenClockReads, &PastDeadline, this);
  sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kLongestValue);
  // The file's schema runs no function of ours with side effects, and no
  // statement may write into it behind SQLite's back.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // The last connection of a run leaves the log as it is instead of copying
  // it into the file: that copy waits for two disk flushes at every run's
  // end. The next run reads the log back, so it is kept short.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_wal_hook(db_, &KeepLogShort, nullptr);
}

SqliteDb::~SqliteDb() { sqlite3_close(db_); }

void SqliteDb::Execute(const char* sql) {
  const int code = TryExecute(sql);
  if (code != SQLITE_OK) Fail(code, sql);
}

void SqliteDb::ExecuteLong(const char* sql, int time_ms) {
  struct Restore {
    std::int64_t& limit;
    std::int64_t usual;
    ~Restore() { limit = usual; }
  } restore{statement_time_ms_, statement_time_ms_};
  statement_time_ms_ = time_ms;
  Execute(sql);
}

int SqliteDb::TryExecute(const char* sql) {
  StartStatement();
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

void SqliteDb::Fail(int code, std::string_view doing) const {
  std::string text = "cache file " + path_;
  if ((code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB) {
    text += " is damaged or not a database";
  }
  text += " (";
  text += doing;
  text += "): ";
  if ((code & 0xff) == SQLITE_INTERRUPT) {
    text += "a statement ran longer than " + std::to_string(statement_time_ms_) + " ms";
  } else {
    text += sqlite3_errmsg(db_);
  }
  throw CacheError(KindOf(code), text);
}

SqliteStatement::SqliteStatement(SqliteDb& db, const char* sql) : db_(db), sql_(sql) {}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

sqlite3_stmt* SqliteStatement::Prepared() {
  if (stmt_ != nullptr) return stmt_;
  const int code = sqlite3_prepare_v3(db_.handle(), sql_, -1, SQLITE_PREPARE_PERSISTENT, &stmt_,
                                      nullptr);
  if (code != SQLITE_OK) db_.Fail(code, "prepare");
  return stmt_;
}

void SqliteStatement::Bind(int index, std::int64_t value) {
  const int code = sqlite3_bind_int64(Prepared(), index, value);
  if (code != SQLITE_OK) db_.Fail(code, "bind");
}

void SqliteStatement::Bind(int index, std::string_view text) {
  // The length goes to SQLite as an int, and a negative one would mean reading up to a zero byte.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) db_.Fail(SQLITE_TOOBIG, "bind");
  const int code = sqlite3_bind_text(Prepared(), index, text.data(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT);
  if (code != SQLITE_OK) db_.Fail(code, "bind");
}

void SqliteStatement::BindBlob(int index, std::span<const std::uint8_t> bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) db_.Fail(SQLITE_TOOBIG, "bind");
  const int code = sqlite3_bind_blob(Prepared(), index, bytes.data(),
                                     static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  if (code != SQLITE_OK) db_.Fail(code, "bind");
}

bool SqliteStatement::Step() {
  sqlite3_stmt* const stmt = Prepared();
  db_.StartStatement();
  const int code = sqlite3_step(stmt);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  db_.Fail(code, sqlite3_sql(stmt_));
}

std::optional<bool> SqliteStatement::StepShort() {
  sqlite3_stmt* const stmt = Prepared();
  db_.StartStatement();
  const int code = sqlite3_step(stmt);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  if (code == SQLITE_TOOBIG) return std::nullopt;
  db_.Fail(code, sqlite3_sql(stmt_));
}

void SqliteStatement::Run() {
  while (Step()) {
  }
}

void SqliteStatement::Reset() {
  if (stmt_ == nullptr) return;
  // The error of a failed step was reported by Step already.
  sqlite3_reset(stmt_);
  // A reset alone keeps the old bindings; once cleared, a parameter left unbound reads as NULL.
  sqlite3_clear_bindings(stmt_);
}

std::int64_t SqliteStatement::Integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

bool SqliteStatement::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string SqliteStatement::Text(int column) const {
  const auto* bytes = sqlite3_column_text(stmt_, column);
  if (bytes == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(bytes),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

bool SqliteStatement::Blob(int column, std::span<std::uint8_t> out) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_BLOB) return false;
  const void* bytes = sqlite3_column_blob(stmt_, column);
  if (bytes == nullptr || static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)) != out.size()) {
    return false;
  }
  std::memcpy(out.data(), bytes, out.size());
  return true;
}

SqliteTransaction::SqliteTransaction(SqliteDb& db, Kind kind) : db_(db) {
  db_.Execute(kind == Kind::kWrite ? "BEGIN IMMEDIATE" : "BEGIN");
}

SqliteTransaction::~SqliteTransaction() {
  // Errors of the rollback add nothing to the error that brought us here.
  if (open_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::Commit() {
  // When COMMIT throws, open_ stays true and the destructor rolls back.
  db_.Execute("COMMIT");
  open_ = false;
}

}  // namespace ardelink::detail
