#ifndef ARDELINK_CACHE_CACHE_CARE_H
#define ARDELINK_CACHE_CACHE_CARE_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ardelink/answer_cache.h"
#include "cache/sqlite_db.h"

namespace ardelink::detail {

// The row of `exact` whose servers and address are both empty is no
// answer: its answered_at says when the file last pruned itself. No servers
// key is empty, so no lookup of any version finds it, and the schema stays
// the one every version reads.
inline constexpr const char* kPruneMark = "";

// A kept answer and what names its row.
struct KeptRow {
  CachedAnswer answer;
  std::int64_t range_id = 0;  // its row of `ranges`; 0: a row of `exact`
};

// Every kept answer, oldest first, without transcripts.
std::vector<KeptRow> ReadKeptRows(SqliteDb& db);

// Whether the filter takes the answer at `now`.
bool FilterTakes(const CacheFilter& filter, const CachedAnswer& answer, std::int64_t now);

CacheStats ReadStats(SqliteDb& db);

// Within the caller's transaction; how many rows went.
std::size_t DropRows(SqliteDb& db, const std::vector<KeptRow>& rows);
// In one transaction of its own.
std::size_t DropEveryAnswer(SqliteDb& db);

// Gives the free pages of the file back and empties its log, so the file
// is as small as what it holds.
void Compact(SqliteDb& db);

// Drops, in one transaction, the answers given before `cutoff` and marks
// the file pruned at `now`.
void DropAnswersBefore(SqliteDb& db, std::int64_t cutoff, std::int64_t now);

// Bytes of the file and its write-ahead log.
std::int64_t FileBytes(const std::string& path);

}  // namespace ardelink::detail

#endif
