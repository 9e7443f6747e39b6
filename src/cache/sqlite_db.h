#ifndef ARDELINK_CACHE_SQLITE_DB_H
#define ARDELINK_CACHE_SQLITE_DB_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ardelink/answer_cache.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ardelink::detail {

// How long a connection waits for another writer before it gives up. Writes
// are short transactions; this only matters when many runs share a file.
inline constexpr int kBusyTimeoutMs = 10000;

// How long one statement may run, waits for a lock aside. Ours take
// milliseconds; a file made to make them loop (a trigger, a recursive view)
// must not hang the run.
inline constexpr int kStatementTimeMs = 5000;

// The longest value or row a connection reads or writes: the longest
// transcript kept and room for the other, short fields. A longer value in
// the file is not read at all (its row is skipped).
inline constexpr int kLongestValue = (1 << 20) + (1 << 20);

// Pages the write-ahead log holds before they are copied into the file.
inline constexpr int kLogPagesKept = 32;

// One SQLite connection, used by one thread at a time. Every failure is a
// CacheError naming the file.
class SqliteDb {
 public:
  // Opens an existing file for reading and writing, refusing a symbolic
  // link. `statement_time_ms` bounds each statement (kStatementTimeMs).
  explicit SqliteDb(const std::string& path, int statement_time_ms = kStatementTimeMs);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Runs statements that take no parameters and whose rows are not needed.
  void Execute(const char* sql);
  // The same, giving SQLite's result code instead of throwing.
  int TryExecute(const char* sql);
  // Execute for a statement that may run for `time_ms` (VACUUM of a large
  // file), not kStatementTimeMs.
  void ExecuteLong(const char* sql, int time_ms);

  [[noreturn]] void Fail(int code, std::string_view doing) const;

  sqlite3* handle() const { return db_; }
  const std::string& path() const { return path_; }

  // The next statement's time starts now.
  void StartStatement();

 private:
  static int PastDeadline(void* self);
  static int WaitForLock(void* self, int tries);

  std::string path_;
  sqlite3* db_ = nullptr;
  std::int64_t statement_time_ms_;
  std::int64_t deadline_ms_ = 0;
  std::int64_t waited_ms_ = 0;
};

// A prepared statement. Values come in only through Bind*, never as SQL.
// It is prepared when first used: a run that never stores prepares no
// statement that writes.
class SqliteStatement {
 public:
  // `sql` must outlive the statement (a literal).
  SqliteStatement(SqliteDb& db, const char* sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Parameters count from 1.
  void Bind(int index, std::int64_t value);
  void Bind(int index, std::string_view text);
  void BindBlob(int index, std::span<const std::uint8_t> bytes);

  // True while a row is ready.
  bool Step();
  // The same for a read whose row may hold a value longer than
  // kLongestValue: nullopt for such a row (the statement then ends).
  std::optional<bool> StepShort();
  // Runs a statement that gives no row.
  void Run();
  // Ready for new parameters.
  void Reset();

  std::int64_t Integer(int column) const;
  std::string Text(int column) const;
  bool IsNull(int column) const;
  // Whether the column is a BLOB of exactly out.size() bytes, then copied
  // into `out`.
  bool Blob(int column, std::span<std::uint8_t> out) const;

 private:
  sqlite3_stmt* Prepared();

  SqliteDb& db_;
  const char* sql_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets the statement when the scope ends, however it ends.
class StatementUse {
 public:
  explicit StatementUse(SqliteStatement& statement) : statement_(statement) {}
  ~StatementUse() { statement_.Reset(); }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  SqliteStatement* operator->() { return &statement_; }

 private:
  SqliteStatement& statement_;
};

// A write transaction: BEGIN IMMEDIATE takes the write lock at once (waiting
// up to the busy timeout), so a transaction never fails half-way because
// another writer came first. Rolled back unless committed. A read
// transaction reads one snapshot and takes no lock until its first read.
class SqliteTransaction {
 public:
  enum class Kind { kRead, kWrite };
  explicit SqliteTransaction(SqliteDb& db, Kind kind = Kind::kWrite);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;
  void Commit();

 private:
  SqliteDb& db_;
  bool open_ = true;
};

}  // namespace ardelink::detail

#endif
