#include "cache/cache_schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ardelink/answer_cache.h"
#include "cache/sqlite_db.h"

namespace ardelink::detail {
namespace {

// PRAGMA application_id of our files ("ArdL"), and the schema they hold.
constexpr std::int64_t kApplicationId = 0x4172644C;
constexpr std::int64_t kSchemaVersion = 3;
// Files of version 1 do not say which servers gave their answers, those of
// version 2 keep no abuse mailbox, origin AS or AS name: answered from,
// they would say there is none. What they keep is dropped and the file
// made anew.
constexpr std::int64_t kOldestRemadeVersion = 1;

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
  "answered_at INTEGER NOT NULL, abuse_email TEXT NOT NULL, "                \
  "origin_as TEXT NOT NULL, as_name TEXT NOT NULL, transport TEXT NOT NULL"

constexpr const char* kCreateSchema =
    "CREATE TABLE ranges(id INTEGER PRIMARY KEY, servers TEXT NOT NULL, level INTEGER NOT NULL, "
    "address TEXT NOT NULL, " ARDELINK_ANSWER_COLUMNS ", UNIQUE(servers, first, last));"
    "CREATE INDEX ranges_by_level ON ranges(servers, level, first, last);"
    "CREATE TABLE exact(servers TEXT NOT NULL, address TEXT NOT NULL, status TEXT NOT NULL, "
    ARDELINK_ANSWER_COLUMNS ", PRIMARY KEY(servers, address));"
    "PRAGMA application_id = 1098015820;"
    "PRAGMA user_version = 3;";

constexpr const char* kDropOlderSchema =
    "DROP INDEX IF EXISTS ranges_by_level; DROP TABLE IF EXISTS ranges; "
    "DROP TABLE IF EXISTS exact;";

#undef ARDELINK_ANSWER_COLUMNS

static_assert(kApplicationId == 1098015820 && kSchemaVersion == 3,
              "the schema text names the same numbers");

using SchemaObjects = std::vector<SchemaObject>;

constexpr const char* kReadObjects = "SELECT type, name, tbl_name, sql FROM sqlite_master";

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \n") - first + 1);
}

// The word of `text` from `at` up to a blank or "(".
std::string WordAt(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::string();
  const std::string_view rest = text.substr(at);
  return std::string(rest.substr(0, rest.find_first_of(" (")));
}

SchemaObjects ParseSchemaText() {
  constexpr std::string_view kTable = "CREATE TABLE ";
  constexpr std::string_view kIndex = "CREATE INDEX ";
  constexpr std::string_view kOn = " ON ";
  SchemaObjects objects;
  std::string_view text = kCreateSchema;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    const std::string_view statement = Trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (statement.starts_with(kTable)) {
      const std::string name = WordAt(statement, kTable.size());
      objects.push_back({"table", name, name, std::string(statement)});
    } else if (statement.starts_with(kIndex)) {
      const std::size_t on = statement.find(kOn);
      objects.push_back({"index", WordAt(statement, kIndex.size()),
                         on == std::string_view::npos ? std::string()
                                                      : WordAt(statement, on + kOn.size()),
                         std::string(statement)});
    }
  }
  std::sort(objects.begin(), objects.end());
  return objects;
}

struct FileMark {
  std::int64_t application_id;
  std::int64_t version;
  SchemaObjects objects;
};

std::int64_t IntegerOf(SqliteDb& db, const char* sql) {
  SqliteStatement read(db, sql);
  return read.Step() ? read.Integer(0) : 0;
}

SchemaObjects ObjectsOf(SqliteDb& db) {
  SqliteStatement read(db, kReadObjects);
  SchemaObjects objects;
  while (read.Step()) {
    objects.push_back({read.Text(0), read.Text(1), read.Text(2), read.Text(3),
                       read.IsNull(3)});
  }
  return objects;
}

// The three from one snapshot, even while another run is making the
// schema. Plain pragmas and one read of the schema cost far less to
// prepare than one statement over the pragma functions.
FileMark ReadMark(SqliteDb& db) {
  std::optional<SqliteTransaction> snapshot;  // within a transaction: its own
  if (sqlite3_get_autocommit(db.handle()) != 0) snapshot.emplace(db, SqliteTransaction::Kind::kRead);
  FileMark mark{IntegerOf(db, "PRAGMA application_id"), IntegerOf(db, "PRAGMA user_version"),
                ObjectsOf(db)};
  if (snapshot) snapshot->Commit();
  return mark;
}

std::string JournalMode(SqliteDb& db) {
  SqliteStatement mode(db, "PRAGMA journal_mode");
  return mode.Step() ? mode.Text(0) : std::string();
}

bool IsEmpty(const FileMark& mark) { return mark.application_id == 0 && mark.objects.empty(); }

bool IsRemade(const FileMark& mark) {
  return mark.application_id == kApplicationId && mark.version >= kOldestRemadeVersion &&
         mark.version < kSchemaVersion;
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
  // A trigger, a view or a table of its own would run or be read with
  // every store: the file is used only as this version makes it.
  if (!IsOurSchema(mark.objects)) {
    throw CacheError(CacheError::Kind::kForeign,
                     "cache file " + db.path() + " holds other tables, indexes, triggers or views "
                     "than an ardelink answer cache; remove it or use another file");
  }
}

}  // namespace

const char* SchemaText() { return kCreateSchema; }

const SchemaObjects& ObjectsOfSchemaText() {
  static const SchemaObjects objects = ParseSchemaText();
  return objects;
}

bool IsOurSchema(const SchemaObjects& rows) {
  const SchemaObjects& expected = ObjectsOfSchemaText();
  SchemaObjects written;
  written.reserve(rows.size());
  for (const SchemaObject& row : rows) {
    if (!row.without_sql) {
      written.push_back(row);
      continue;
    }
    // SQLite's own index of a UNIQUE or PRIMARY KEY constraint of one of
    // our tables: it holds no SQL, and no name but SQLite's may start so.
    const bool ours = std::any_of(expected.begin(), expected.end(), [&](const SchemaObject& e) {
      return e.type == "table" && e.name == row.table;
    });
    if (row.type != "index" || !row.name.starts_with("sqlite_autoindex_") || !ours) return false;
  }
  std::sort(written.begin(), written.end());
  return written == expected;
}

void PrepareSchema(SqliteDb& db, const std::function<void()>& also_read) {
  FileMark mark{};
  {
    SqliteTransaction snapshot(db, SqliteTransaction::Kind::kRead);
    mark = ReadMark(db);
    if (mark.application_id == kApplicationId && mark.version == kSchemaVersion &&
        IsOurSchema(mark.objects)) {
      if (also_read) also_read();
      snapshot.Commit();
      return;
    }
    snapshot.Commit();
  }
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
  if (IsRemade(mark)) {
    SqliteTransaction transaction(db);
    mark = ReadMark(db);
    if (IsRemade(mark)) {
      db.Execute(kDropOlderSchema);
      db.Execute(kCreateSchema);
      mark = ReadMark(db);
    }
    transaction.Commit();
  }
  CheckMark(db, mark);
  if (also_read) also_read();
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
