#ifndef ARDELINK_CACHE_CACHE_SCHEMA_H
#define ARDELINK_CACHE_CACHE_SCHEMA_H

#include <compare>
#include <functional>
#include <string>
#include <vector>

namespace ardelink::detail {

class SqliteDb;

// One row of sqlite_master.
struct SchemaObject {
  std::string type;
  std::string name;
  std::string table;
  std::string sql;
  bool without_sql = false;  // NULL: SQLite's own index of a constraint
  friend auto operator<=>(const SchemaObject&, const SchemaObject&) = default;
};

// The statements that make a new cache file.
const char* SchemaText();

// The tables and indexes SchemaText makes, as sqlite_master holds them,
// read from that text once (far cheaper at every start than making them
// in a database), so the check follows the schema. Without SQLite's own
// indexes of constraints.
const std::vector<SchemaObject>& ObjectsOfSchemaText();

// Whether the rows of a file's sqlite_master are exactly those, beside
// SQLite's own indexes of their constraints: no trigger, view, table or
// index of anybody else.
bool IsOurSchema(const std::vector<SchemaObject>& rows);

// Makes an empty file an answer cache, or checks that the file is one this
// version reads: CacheError (kForeign, kOlderVersion, kNewerVersion,
// kDamaged) otherwise. `also_read` reads what else the opener wants of the
// file: within the snapshot of the check when the file is one this version
// reads, so that the read costs no snapshot of its own.
void PrepareSchema(SqliteDb& db, const std::function<void()>& also_read = {});

// What every connection sets for itself: WAL (kept in the file once set)
// and how carefully commits reach the disk.
void ConfigureConnection(SqliteDb& db);

}  // namespace ardelink::detail

#endif
