/*
 * Lists, counts, filters, deletes and compacts kept answers, working directly on the SQL tables
 * `ranges` and `exact`. Pruning passes rows along: ReadKeptRows fills them from both tables,
 * FilterTakes judges them, and DropRows deletes each by its range id or, where that is 0, by
 * servers and address. A row of `exact` with empty servers is no answer but the stamp of the last
 * pruning, so statements that read or clear that table in bulk leave it out.
 */
#include "cache/cache_care.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string_view>

#include "ardelink/address.h"
#include "ardelink/settings.h"
#include "cache/cache_connection.h"

namespace ardelink::detail {
namespace {

// Both tables in one shape: the range's id (0 for exact rows) comes last.
// The transcript is left out: a listing shows none, and it is most of a
// row's bytes.
constexpr const char* kReadKept =
    "SELECT range_start, range_end, organization_jp, organization_en, country_code, country, "
    "whois_server, address, answered_at, 'OK', servers, id, abuse_email, origin_as, as_name, "
    "transport FROM ranges UNION ALL SELECT range_start, range_end, organization_jp, "
    "organization_en, country_code, country, whois_server, address, answered_at, status, "
    "servers, 0, abuse_email, origin_as, as_name, transport FROM exact "
    "WHERE servers <> '' ORDER BY 9, 8";

constexpr const char* kCountRanges =
    "SELECT count(*), min(answered_at), max(answered_at) FROM ranges";
constexpr const char* kCountExact =
    "SELECT count(*), min(answered_at), max(answered_at) FROM exact WHERE servers <> ''";
// Several answers can share one range, for instance from different servers; such a network counts
// once.
constexpr const char* kCountNetworks =
    "SELECT count(*) FROM (SELECT DISTINCT range_start, range_end FROM ranges)";
constexpr const char* kCountExactByStatus =
    "SELECT status, count(*) FROM exact WHERE servers <> '' GROUP BY status";
// UNION ALL keeps equal pairs apart; a plain UNION would merge them and the counts would come out
// too low.
constexpr const char* kCountByServer =
    "SELECT whois_server, servers, count(*) FROM (SELECT whois_server, servers FROM ranges "
    "UNION ALL SELECT whois_server, servers FROM exact WHERE servers <> '') "
    "GROUP BY whois_server, servers";

constexpr const char* kDropRangeById = "DELETE FROM ranges WHERE id = ?1";
constexpr const char* kDropExactRow = "DELETE FROM exact WHERE servers = ?1 AND address = ?2";
constexpr const char* kDropRangesBefore = "DELETE FROM ranges WHERE answered_at < ?1";
constexpr const char* kDropExactBefore =
    "DELETE FROM exact WHERE answered_at < ?1 AND servers <> ''";
// The stamp: its time goes into answered_at, and its empty servers text keeps it out of the
// listing and the counts above.
constexpr const char* kMarkPruned =
    "INSERT OR REPLACE INTO exact(servers, address, status, first, last, range_start, range_end, "
    "organization_jp, organization_en, country_code, country, whois_server, whois_logs, "
    "answered_at, abuse_email, origin_as, as_name, transport) "
    "VALUES('', '', '', 0, 0, '', '', '', '', '', '', '', '', ?1, '', '', '', '')";

// Five minutes.
constexpr int kCompactTimeMs = 300000;

// "NotFound" is a proper answer, not a failure. Every other status counts as failed, including one
// this code does not know.
bool IsFailure(const std::string& status) { return status != "OK" && status != "NotFound"; }

// The host of registry `name` in a servers key ("ripe=HOST:PORT ...").
std::string_view HostIn(std::string_view servers, std::string_view name) {
  while (!servers.empty()) {
    const std::size_t blank = servers.find(' ');
    const std::string_view entry = servers.substr(0, blank);
    // The entry is cut off before it is tested, so a skipped one still brings the loop nearer its
    // end.
    servers = blank == std::string_view::npos ? std::string_view() : servers.substr(blank + 1);
    // The name must be followed at once by "=", so a name that merely begins another entry's name
    // does not match it.
    if (entry.size() <= name.size() || !entry.starts_with(name) || entry[name.size()] != '=') {
      continue;
    }
    const std::string_view host_port = entry.substr(name.size() + 1);
    // The last colon divides host and port, so a host with colons of its own stays whole:
    // "2001:db8::1:43" gives "2001:db8::1".
    return host_port.substr(0, host_port.rfind(':'));
  }
  return {};
}

bool IsRegistryName(std::string_view text) {
  for (std::size_t i = 0; i < kRegistryCount; ++i) {
    if (RegistryName(static_cast<Registry>(i)) == text) return true;
  }
  return false;
}

// The registry whose server gave the answer: its name when one registry
// alone of those asked has that host, else the host ("" for none).
std::string RegistryOf(std::string_view whois_server, std::string_view servers) {
  std::string_view found;
  // HostIn gives "" for a registry missing from the key, which would equal an empty whois_server;
  // the loop is therefore skipped when there is none.
  for (std::size_t i = 0; i < kRegistryCount && !whois_server.empty(); ++i) {
    const std::string_view name = RegistryName(static_cast<Registry>(i));
    if (HostIn(servers, name) != whois_server) continue;
    // A second registry with the same host: the answer cannot be put down to one of them, so the
    // host is named instead.
    if (!found.empty()) return std::string(whois_server);
    found = name;
  }
  return std::string(found.empty() ? whois_server : found);
}

// A registry name is matched through the servers the answer itself was kept under, not through
// current settings; any other text is compared as a host. Where two registries share a host, the
// answer counts for both, although RegistryOf names neither.
bool GivenBy(const CachedAnswer& answer, const std::string& registry) {
  if (IsRegistryName(registry)) {
    const std::string_view host = HostIn(answer.servers, registry);
    return !host.empty() && answer.whois_server == host;
  }
  return answer.whois_server == registry;
}

bool Meets(const AddressRange& within, const CachedAnswer& answer) {
  if (const auto range = AddressRange::Parse(answer.range_start, answer.range_end);
      range && answer.status == "OK" && range->first.is_ipv4() == within.first.is_ipv4()) {
    if (range->first <= within.last && within.first <= range->last) return true;
  }
  const auto address = Address::Parse(answer.address);
  return address && address->is_ipv4() == within.first.is_ipv4() && within.Holds(*address);
}

// Seconds since the answer was given; a time past what 64 bits hold counts
// as the oldest.
std::int64_t AgeOf(const CachedAnswer& answer, std::int64_t now) {
  std::int64_t age = 0;
  if (__builtin_sub_overflow(now, answer.answered_at, &age)) return INT64_MAX;
  return age;
}

// Adds to the counts already there, so that exact rows with status "OK" join the ranges ReadStats
// has entered under it.
void Count(std::map<std::string, std::size_t>& counts, SqliteDb& db, const char* sql) {
  SqliteStatement read(db, sql);
  while (read.Step()) counts[read.Text(0)] += static_cast<std::size_t>(read.Integer(1));
}

std::int64_t SizeOf(const std::string& path) {
  struct stat st {};
  // A file that cannot be looked up counts as 0 bytes, so a missing log does no harm to the sum in
  // FileBytes.
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

}  // namespace

std::vector<KeptRow> ReadKeptRows(SqliteDb& db) {
  SqliteStatement read(db, kReadKept);
  std::vector<KeptRow> rows;
  for (;;) {
    const std::optional<bool> row = read.StepShort();
    if (!row) break;  // a value longer than any kept: the file was made so
    if (!*row) break;
    // The column numbers follow kReadKept, whose two halves must list their columns in the same
    // order. A change to one half needs the same change in the other and here.
    KeptRow& kept = rows.emplace_back();
    CachedAnswer& a = kept.answer;
    a.range_start = read.Text(0);
    a.range_end = read.Text(1);
    a.organization_jp = read.Text(2);
    a.organization_en = read.Text(3);
    a.country_code = read.Text(4);
    a.country = read.Text(5);
    a.whois_server = read.Text(6);
    a.address = read.Text(7);
    a.answered_at = read.Integer(8);
    a.status = read.Text(9);
    a.servers = read.Text(10);
    kept.range_id = read.Integer(11);
    a.abuse_email = read.Text(12);
    a.origin_as = read.Text(13);
    a.as_name = read.Text(14);
    a.transport = read.Text(15);
    if (const auto first = Ipv4Number(a.range_start)) a.range_first = *first;
    if (const auto last = Ipv4Number(a.range_end)) a.range_last = *last;
  }
  return rows;
}

bool FilterTakes(const CacheFilter& filter, const CachedAnswer& answer, std::int64_t now) {
  const std::int64_t age = AgeOf(answer, now);
  // The two limits meet without overlap: at an age of exactly 100, older_than 100 takes the answer
  // and younger_than 100 does not. All conditions set must hold, and a filter with none set takes
  // every answer.
  if (filter.older_than && age < filter.older_than->count()) return false;
  if (filter.younger_than && age >= filter.younger_than->count()) return false;
  // The statuses named and "failed" are one condition: any of them.
  if (!filter.statuses.empty() || filter.failed) {
    const bool named = std::find(filter.statuses.begin(), filter.statuses.end(),
                                 answer.status) != filter.statuses.end();
    if (!named && !(filter.failed && IsFailure(answer.status))) return false;
  }
  if (!filter.registry.empty() && !GivenBy(answer, filter.registry)) return false;
  if (filter.within && !Meets(*filter.within, answer)) return false;
  return true;
}

CacheStats ReadStats(SqliteDb& db) {
  CacheStats stats;
  // One read transaction spans all the counts, so they agree with each other even while another
  // run writes.
  SqliteTransaction snapshot(db, SqliteTransaction::Kind::kRead);
  std::size_t ranges = 0;
  for (const char* sql : {kCountRanges, kCountExact}) {
    SqliteStatement read(db, sql);
    // Over an empty table min and max are NULL, so its times must not enter oldest and newest.
    if (!read.Step() || read.Integer(0) == 0) continue;
    const auto count = static_cast<std::size_t>(read.Integer(0));
    // Compares pointers, not text; this works because the loop runs over these same constants.
    if (sql == kCountRanges) ranges = count;
    // While answers is 0 no time has been taken yet, so the first table with rows sets both times
    // and only the second is compared with them.
    stats.oldest = stats.answers == 0 ? read.Integer(1) : std::min(stats.oldest, read.Integer(1));
    stats.newest = stats.answers == 0 ? read.Integer(2) : std::max(stats.newest, read.Integer(2));
    stats.answers += count;
  }
  {
    SqliteStatement read(db, kCountNetworks);
    if (read.Step()) stats.networks = static_cast<std::size_t>(read.Integer(0));
  }
  std::map<std::string, std::size_t> statuses;
  // Rows of `ranges` carry no status of their own and count as "OK", as in kReadKept. The test
  // avoids an entry with a count of 0.
  if (ranges > 0) statuses["OK"] = ranges;
  Count(statuses, db, kCountExactByStatus);
  std::map<std::string, std::size_t> servers;
  {
    SqliteStatement read(db, kCountByServer);
    while (read.Step()) {
      servers[RegistryOf(read.Text(0), read.Text(1))] += static_cast<std::size_t>(read.Integer(2));
    }
  }
  snapshot.Commit();
  stats.by_status.assign(statuses.begin(), statuses.end());
  stats.by_registry.assign(servers.begin(), servers.end());
  return stats;
}

// Opens no transaction itself; Prune holds one around the reading and this, so the deletes take
// effect together.
std::size_t DropRows(SqliteDb& db, const std::vector<KeptRow>& rows) {
  SqliteStatement drop_range(db, kDropRangeById);
  SqliteStatement drop_exact(db, kDropExactRow);
  std::size_t dropped = 0;
  for (const KeptRow& row : rows) {
    if (row.range_id != 0) {
      StatementUse drop(drop_range);
      drop->Bind(1, row.range_id);
      drop->Run();
    } else {
      StatementUse drop(drop_exact);
      drop->Bind(1, row.answer.servers);
      drop->Bind(2, row.answer.address);
      drop->Run();
    }
    // SQLite reports the rows changed by the latest finished statement, so this is read after each
    // delete. A row already gone adds 0.
    dropped += static_cast<std::size_t>(sqlite3_changes64(db.handle()));
  }
  return dropped;
}

std::size_t DropEveryAnswer(SqliteDb& db) {
  SqliteTransaction transaction(db);
  std::size_t dropped = 0;
  // The pruning stamp is not an answer and stays.
  for (const char* sql : {"DELETE FROM ranges", "DELETE FROM exact WHERE servers <> ''"}) {
    db.Execute(sql);
    dropped += static_cast<std::size_t>(sqlite3_changes64(db.handle()));
  }
  transaction.Commit();
  return dropped;
}

// No transaction may be open on the connection, as SQLite refuses VACUUM inside one.
void Compact(SqliteDb& db) {
  // It copies the whole file: a large one takes longer than a statement of
  // a lookup may.
  db.ExecuteLong("VACUUM", kCompactTimeMs);
  // The copy VACUUM made lies in the log until it is copied back; then the
  // file is cut to its pages and the log to nothing. Another run reading
  // the file at the time may keep the log as it is: it is cut at a later
  // copy.
  db.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

// The deletes and the stamp commit together, so a pruning is not recorded without its deletes. An
// answer given exactly at the cutoff stays.
void DropAnswersBefore(SqliteDb& db, std::int64_t cutoff, std::int64_t now) {
  SqliteTransaction transaction(db);
  for (const char* sql : {kDropRangesBefore, kDropExactBefore, kMarkPruned}) {
    SqliteStatement statement(db, sql);
    // The deletes take the cutoff, while the stamp records the time of this run.
    statement.Bind(1, sql == kMarkPruned ? now : cutoff);
    statement.Run();
  }
  transaction.Commit();
}

// With a write-ahead log, recent writes lie in the "-wal" file until they are copied back, so both
// files count.
std::int64_t FileBytes(const std::string& path) { return SizeOf(path) + SizeOf(path + "-wal"); }

}  // namespace ardelink::detail
