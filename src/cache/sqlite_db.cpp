#include "cache/sqlite_db.h"

#include <sqlite3.h>

#include <climits>
#include <cstring>

namespace ardelink::detail {
namespace {

CacheError::Kind KindOf(int code) {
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

}  // namespace

SqliteDb::SqliteDb(const std::string& path) : path_(path) {
  // Each connection serves one thread at a time, so SQLite's own mutex on
  // it would only cost time.
  const int code = sqlite3_open_v2(path.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    const std::string detail = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    sqlite3_close(db_);
    db_ = nullptr;
    throw CacheError(KindOf(code), "cache file " + path + ": cannot open: " + detail);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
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

int SqliteDb::TryExecute(const char* sql) {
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
  text += sqlite3_errmsg(db_);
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
  const int code = sqlite3_step(Prepared());
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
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
  sqlite3_clear_bindings(stmt_);
}

std::int64_t SqliteStatement::Integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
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
  db_.Execute("COMMIT");
  open_ = false;
}

}  // namespace ardelink::detail
