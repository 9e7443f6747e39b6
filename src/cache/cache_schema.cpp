#include "cache/cache_schema.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "ardelink/answer_cache.h"
#include "cache/sqlite_db.h"

namespace ardelink::detail {
namespace {

// PRAGMA application_id of our files ("ArdL"), and the schema they hold.
constexpr std::int64_t kApplicationId = 0x4172644C;
constexpr std::int64_t kSchemaVersion = 2;
// Files of version 1 do not say which servers gave their answers: what they
// keep is dropped and the file made anew.
constexpr std::int64_t kServerlessVersion = 1;

constexpr int kSwitchRetryMs = 5;

// `ranges` holds "OK" answers whose ends are addresses, one row a range:
// an IPv4 end as an INTEGER, an IPv6 end as its 16 bytes (a BLOB, which
// SQLite orders after every INTEGER and bytewise, so as a number among
// BLOBs). `level` is the bit width of last - first, so a range at level L
// starts less than 2^L below any address it holds. `exact` holds every other
// answer under the address asked. `servers` names the registry servers that
// were asked: an answer serves only lookups that ask the same ones.
// What both tables keep of an answer.
#define ARDELINK_ANSWER_COLUMNS                                              \
  "first INTEGER NOT NULL, last INTEGER NOT NULL, "                          \
  "range_start TEXT NOT NULL, range_end TEXT NOT NULL, "                     \
  "organization_jp TEXT NOT NULL, organization_en TEXT NOT NULL, "           \
  "country_code TEXT NOT NULL, country TEXT NOT NULL, "                      \
  "whois_server TEXT NOT NULL, whois_logs TEXT NOT NULL, "                   \
  "answered_at INTEGER NOT NULL"

constexpr const char* kCreateSchema =
    "CREATE TABLE ranges(id INTEGER PRIMARY KEY, servers TEXT NOT NULL, level INTEGER NOT NULL, "
    "address TEXT NOT NULL, " ARDELINK_ANSWER_COLUMNS ", UNIQUE(servers, first, last));"
    "CREATE INDEX ranges_by_level ON ranges(servers, level, first, last);"
    "CREATE TABLE exact(servers TEXT NOT NULL, address TEXT NOT NULL, status TEXT NOT NULL, "
    ARDELINK_ANSWER_COLUMNS ", PRIMARY KEY(servers, address));"
    "PRAGMA application_id = 1098015820;"
    "PRAGMA user_version = 2;";

constexpr const char* kDropServerlessSchema =
    "DROP INDEX IF EXISTS ranges_by_level; DROP TABLE IF EXISTS ranges; "
    "DROP TABLE IF EXISTS exact;";

#undef ARDELINK_ANSWER_COLUMNS

static_assert(kApplicationId == 1098015820 && kSchemaVersion == 2,
              "the schema text names the same numbers");

struct FileMark {
  std::int64_t application_id;
  std::int64_t version;
  std::int64_t objects;
};

std::int64_t IntegerOf(SqliteDb& db, const char* sql) {
  SqliteStatement read(db, sql);
  return read.Step() ? read.Integer(0) : 0;
}

// The three from one snapshot, even while another run is making the
// schema. Plain pragmas and one count cost far less to prepare than one
// statement over the pragma functions.
FileMark ReadMark(SqliteDb& db) {
  std::optional<SqliteTransaction> snapshot;  // within a transaction: its own
  if (sqlite3_get_autocommit(db.handle()) != 0) snapshot.emplace(db, SqliteTransaction::Kind::kRead);
  FileMark mark{IntegerOf(db, "PRAGMA application_id"), IntegerOf(db, "PRAGMA user_version"),
                IntegerOf(db, "SELECT count(*) FROM sqlite_master")};
  if (snapshot) snapshot->Commit();
  return mark;
}

std::string JournalMode(SqliteDb& db) {
  SqliteStatement mode(db, "PRAGMA journal_mode");
  return mode.Step() ? mode.Text(0) : std::string();
}

bool IsEmpty(const FileMark& mark) { return mark.application_id == 0 && mark.objects == 0; }

bool IsServerless(const FileMark& mark) {
  return mark.application_id == kApplicationId && mark.version == kServerlessVersion;
}

void CheckMark(const SqliteDb& db, const FileMark& mark) {
  if (mark.application_id != kApplicationId) {
    throw CacheError(CacheError::Kind::kForeign,
                     "cache file " + db.path() + " belongs to another program: it is not an "
                     "ardelink answer cache");
  }
  const std::string versions = " (schema " + std::to_string(mark.version) + ", this version reads " +
                               std::to_string(kSchemaVersion) + "); remove it or use another file";
  if (mark.version < kSchemaVersion) {
    throw CacheError(CacheError::Kind::kOlderVersion,
                     "cache file " + db.path() + " was made by an older ardelink" + versions);
  }
  if (mark.version > kSchemaVersion) {
    throw CacheError(CacheError::Kind::kNewerVersion,
                     "cache file " + db.path() + " was made by a newer ardelink" + versions);
  }
}

}  // namespace

void PrepareSchema(SqliteDb& db) {
  FileMark mark = ReadMark(db);
  if (IsEmpty(mark)) {
    // A new file is made in the log's mode, so that making it waits for no
    // disk flush; a file of another program is never switched.
    ConfigureConnection(db);
    // Another run may be making the same file: the write lock decides, and
    // the loser finds the schema made when it gets the lock.
    SqliteTransaction transaction(db);
    mark = ReadMark(db);
    if (IsEmpty(mark)) {
      db.Execute(kCreateSchema);
      mark = ReadMark(db);
    }
    transaction.Commit();
  }
  if (IsServerless(mark)) {
    SqliteTransaction transaction(db);
    mark = ReadMark(db);
    if (IsServerless(mark)) {
      db.Execute(kDropServerlessSchema);
      db.Execute(kCreateSchema);
      mark = ReadMark(db);
    }
    transaction.Commit();
  }
  CheckMark(db, mark);
}

void ConfigureConnection(SqliteDb& db) {
  // The mode is kept in the file, so only the first runs on a new file
  // switch it. The switch needs the file to itself and, unlike other
  // statements, does not wait for the busy timeout: it is tried again
  // while other runs read the new file, for as long as that timeout.
  for (int waited_ms = 0;; waited_ms += kSwitchRetryMs) {
    if (JournalMode(db) == "wal") break;
    const int code = db.TryExecute("PRAGMA journal_mode=WAL");
    if (code == SQLITE_OK) break;
    if ((code & 0xff) != SQLITE_BUSY || waited_ms >= kBusyTimeoutMs) {
      db.Fail(code, "PRAGMA journal_mode=WAL");
    }
    sqlite3_sleep(kSwitchRetryMs);
  }
  // With WAL a commit survives a crash of the program; only a power cut can
  // lose the last ones, which a cache can afford.
  db.Execute("PRAGMA synchronous=NORMAL");
}

}  // namespace ardelink::detail
