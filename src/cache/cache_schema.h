#ifndef ARDELINK_CACHE_CACHE_SCHEMA_H
#define ARDELINK_CACHE_CACHE_SCHEMA_H

namespace ardelink::detail {

class SqliteDb;

// Makes an empty file an answer cache, or checks that the file is one this
// version reads: CacheError (kForeign, kOlderVersion, kNewerVersion,
// kDamaged) otherwise.
void PrepareSchema(SqliteDb& db);

// What every connection sets for itself: WAL (kept in the file once set)
// and how carefully commits reach the disk.
void ConfigureConnection(SqliteDb& db);

}  // namespace ardelink::detail

#endif
