#include "cache/cache_connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "ardelink/address.h"
#include "cache/cache_care.h"
#include "cache/cache_schema.h"
#include "cache/ipv6_levels.h"

namespace ardelink::detail {
namespace {

// A range at level L (the bit width of last - first) starts less than 2^L
// below any address it holds, so the ranges of one level that hold address
// ?3 are one short stretch of the index on (servers, level, first): ?1 the
// level, ?2 the lowest start, ?5 the servers. Every range of a level is
// smaller than every range of a higher one.
#define ARDELINK_RANGES_HOLDING \
  "FROM ranges WHERE servers = ?5 AND level = ?1 AND first BETWEEN ?2 AND ?3 AND last >= ?3 "

// Without ORDER BY, which would sort in a temporary table at every level:
// the few rows are compared here.
constexpr const char* kFindRangesAtLevel =
    "SELECT first, last, range_start, range_end, organization_jp, organization_en, "
    "country_code, country, whois_server, whois_logs, address, answered_at, abuse_email, origin_as, as_name, "
    "transport " ARDELINK_RANGES_HOLDING;

// ?4: the size (last - first) of the range that overrules.
constexpr const char* kDropOverruledAtLevel =
    "DELETE " ARDELINK_RANGES_HOLDING "AND last - first < ?4";

constexpr const char* kPutRange =
    "INSERT OR REPLACE INTO ranges(first, last, range_start, range_end, organization_jp, "
    "organization_en, country_code, country, whois_server, whois_logs, address, answered_at, "
    "abuse_email, origin_as, as_name, level, servers, transport) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)";

constexpr const char* kFindExact =
    "SELECT first, last, range_start, range_end, organization_jp, organization_en, "
    "country_code, country, whois_server, whois_logs, address, answered_at, abuse_email, "
    "origin_as, as_name, transport, status "
    "FROM exact WHERE address = ?1 AND servers = ?2";

constexpr const char* kPutExact =
    "INSERT OR REPLACE INTO exact(first, last, range_start, range_end, organization_jp, "
    "organization_en, country_code, country, whois_server, whois_logs, address, answered_at, "
    "abuse_email, origin_as, as_name, status, servers, transport) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)";

constexpr const char* kDropExact = "DELETE FROM exact WHERE address = ?1 AND servers = ?2";

// IPv6 ranges are rows of the same table with BLOB ends: bound to BLOBs,
// ?2 and ?3 pick those alone, as INTEGERs pick IPv4 rows alone, and a file
// that older versions read stays one they read. ?4 is unused: sizes of 128
// bits are compared here, and the id (column 16) drops a row.
constexpr const char* kFindIpv6RangesAtLevel =
    "SELECT first, last, range_start, range_end, organization_jp, organization_en, "
    "country_code, country, whois_server, whois_logs, address, answered_at, abuse_email, origin_as, as_name, "
    "transport, id " ARDELINK_RANGES_HOLDING;

constexpr const char* kDropIpv6RangesAtLevel = "DELETE " ARDELINK_RANGES_HOLDING;

#undef ARDELINK_RANGES_HOLDING

constexpr const char* kDropRange = "DELETE FROM ranges WHERE id = ?1";

// Above the IPv4 levels only IPv6 rows lie, and most of those levels hold
// none: the next one that holds any is one step of the index.
constexpr const char* kNextLevelAbove =
    "SELECT level FROM ranges WHERE servers = ?1 AND level > ?2 ORDER BY level LIMIT 1";

constexpr int kTopLevel = 32;
constexpr int kTopIpv6Level = 128;

int LevelOf(std::uint32_t first, std::uint32_t last) {
  return std::bit_width(last - first);
}

// Binds the level and the stretch of starts of the ranges that hold
// `address` there, among the answers of `servers`.
void BindRangesHolding(SqliteStatement& s, int level, std::uint32_t address,
                       const std::string& servers) {
  const std::uint64_t below = (std::uint64_t{1} << level) - 1;
  s.Bind(1, std::int64_t{level});
  s.Bind(2, static_cast<std::int64_t>(address > below ? address - below : 0));
  s.Bind(3, std::int64_t{address});
  s.Bind(5, servers);
}

// The columns both tables share, in the order of the statements above.
CachedAnswer ReadAnswer(const SqliteStatement& row) {
  CachedAnswer a;
  a.range_first = static_cast<std::uint32_t>(row.Integer(0));
  a.range_last = static_cast<std::uint32_t>(row.Integer(1));
  a.range_start = row.Text(2);
  a.range_end = row.Text(3);
  a.organization_jp = row.Text(4);
  a.organization_en = row.Text(5);
  a.country_code = row.Text(6);
  a.country = row.Text(7);
  a.whois_server = row.Text(8);
  a.whois_logs = row.Text(9);
  a.address = row.Text(10);
  a.answered_at = row.Integer(11);
  a.abuse_email = row.Text(12);
  a.origin_as = row.Text(13);
  a.as_name = row.Text(14);
  a.transport = row.Text(15);
  return a;
}

// Parameters 1 to 15 and 18 of both put statements: the range's numbers,
// the texts, the time, the texts added later.
void BindAnswer(SqliteStatement& s, const CachedAnswer& a, std::uint32_t first,
                std::uint32_t last) {
  s.Bind(1, std::int64_t{first});
  s.Bind(2, std::int64_t{last});
  int at = 3;
  for (const std::string* text : {&a.range_start, &a.range_end, &a.organization_jp,
                                  &a.organization_en, &a.country_code, &a.country,
                                  &a.whois_server, &a.whois_logs, &a.address}) {
    s.Bind(at++, *text);
  }
  s.Bind(at++, a.answered_at);
  for (const std::string* text : {&a.abuse_email, &a.origin_as, &a.as_name}) s.Bind(at++, *text);
  s.Bind(18, a.transport);
}

// A time before 1970 or after `latest` was written by something else than
// a lookup: such a row answers nothing. Checked here rather than in the
// statements, which then cost less to prepare at every start.
bool GivenBetween(const CachedAnswer& answer, std::int64_t latest) {
  return answer.answered_at >= 0 && answer.answered_at <= latest;
}

void BindIpv6RangesHolding(SqliteStatement& s, int level, const Address::Bytes& address,
                           const std::string& servers) {
  s.Bind(1, std::int64_t{level});
  s.BindBlob(2, LowestStartAtLevel(address, level));
  s.BindBlob(3, address);
  s.Bind(5, servers);
}

// An IPv6 row whose ends are not 16 bytes each is no range of ours.
struct Ipv6Row {
  Address::Bytes first{};
  Address::Bytes last{};
  bool whole = false;
};

Ipv6Row ReadIpv6Ends(const SqliteStatement& row) {
  Ipv6Row ends;
  ends.whole = row.Blob(0, ends.first) && row.Blob(1, ends.last) && ends.first <= ends.last;
  return ends;
}

}  // namespace

std::optional<std::uint32_t> Ipv4Number(std::string_view text) {
  const auto address = Address::Parse(text);
  if (!address || !address->is_ipv4()) return std::nullopt;
  return address->ipv4();
}

std::optional<KeptRange> RangeAddress(const CachedAnswer& answer) {
  if (answer.status != "OK") return std::nullopt;
  const auto address = Ipv4Number(answer.address);
  const auto first = Ipv4Number(answer.range_start);
  const auto last = Ipv4Number(answer.range_end);
  if (!address || !first || !last) return std::nullopt;
  if (*first > *address || *address > *last) return std::nullopt;
  return KeptRange{*address, *first, *last};
}

std::int64_t LatestAnswerTime(std::int64_t now) {
  constexpr std::int64_t kDay = 24 * 3600;
  return now > INT64_MAX - kDay ? INT64_MAX : now + kDay;
}

std::optional<KeptIpv6Range> Ipv6RangeAddress(const CachedAnswer& answer) {
  if (answer.status != "OK") return std::nullopt;
  const auto address = Address::Parse(answer.address);
  const auto range = AddressRange::Parse(answer.range_start, answer.range_end);
  if (!address || address->is_ipv4() || !range || range->first.is_ipv4()) return std::nullopt;
  if (!range->Holds(*address)) return std::nullopt;
  return KeptIpv6Range{address->bytes(), range->first.bytes(), range->last.bytes()};
}

CacheConnection::CacheConnection(const std::string& path, bool check_schema)
    : open_(path),
      find_range_(open_.db, kFindRangesAtLevel),
      find_exact_(open_.db, kFindExact),
      put_range_(open_.db, kPutRange),
      drop_overruled_(open_.db, kDropOverruledAtLevel),
      put_exact_(open_.db, kPutExact),
      drop_exact_(open_.db, kDropExact),
      find_ipv6_range_(open_.db, kFindIpv6RangesAtLevel),
      drop_ipv6_ranges_(open_.db, kDropIpv6RangesAtLevel),
      drop_range_(open_.db, kDropRange),
      next_level_(open_.db, kNextLevelAbove) {
  if (check_schema) PrepareSchema(open_.db, [this] { last_pruned_ = ReadLastPruned(); });
  ConfigureConnection(open_.db);
}

SqliteTransaction CacheConnection::ReadTransaction() {
  return SqliteTransaction(open_.db, SqliteTransaction::Kind::kRead);
}

std::optional<CachedAnswer> CacheConnection::SmallestRangeHolding(std::uint32_t address,
                                                                  const std::string& servers,
                                                                  std::int64_t latest) {
  for (int level = 0; level <= kTopLevel; ++level) {
    StatementUse find(find_range_);
    BindRangesHolding(find_range_, level, address, servers);
    const auto size = [](const CachedAnswer& a) { return a.range_last - a.range_first; };
    std::optional<CachedAnswer> smallest;
    for (;;) {
      const std::optional<bool> row = find->StepShort();
      // A value longer than any kept is no answer, and is not read.
      if (!row) return std::nullopt;
      if (!*row) break;
      CachedAnswer answer = ReadAnswer(find_range_);
      if (!GivenBetween(answer, latest)) continue;
      // The smallest range, and of equal ones the latest answer.
      if (!smallest || size(answer) < size(*smallest) ||
          (size(answer) == size(*smallest) && answer.answered_at > smallest->answered_at)) {
        smallest = std::move(answer);
      }
    }
    if (smallest) {
      smallest->status = "OK";
      smallest->servers = servers;
      return smallest;
    }
  }
  return std::nullopt;
}

std::optional<CachedAnswer> CacheConnection::SmallestRangeHolding(const Address::Bytes& address,
                                                                  const std::string& servers,
                                                                  std::int64_t latest) {
  for (int level = 0; level <= kTopIpv6Level; level = NextIpv6Level(level, servers)) {
    StatementUse find(find_ipv6_range_);
    BindIpv6RangesHolding(find_ipv6_range_, level, address, servers);
    std::optional<CachedAnswer> smallest;
    Address::Bytes smallest_size{};
    for (;;) {
      const std::optional<bool> row = find->StepShort();
      // A value longer than any kept is no answer, and is not read.
      if (!row) return std::nullopt;
      if (!*row) break;
      const Ipv6Row ends = ReadIpv6Ends(find_ipv6_range_);
      if (!ends.whole) continue;
      const Address::Bytes size = WideDifference(ends.last, ends.first);
      CachedAnswer answer = ReadAnswer(find_ipv6_range_);
      if (!GivenBetween(answer, latest)) continue;
      if (!smallest || size < smallest_size ||
          (size == smallest_size && answer.answered_at > smallest->answered_at)) {
        smallest = std::move(answer);
        smallest_size = size;
      }
    }
    if (smallest) {
      // The numbers are those of IPv4 ranges only.
      smallest->range_first = smallest->range_last = 0;
      smallest->status = "OK";
      smallest->servers = servers;
      return smallest;
    }
  }
  return std::nullopt;
}

int CacheConnection::NextIpv6Level(int level, const std::string& servers) {
  if (level < kTopLevel) return level + 1;
  StatementUse next(next_level_);
  next->Bind(1, servers);
  next->Bind(2, std::int64_t{level});
  if (!next->Step()) return kTopIpv6Level + 1;
  // A damaged level never turns the walk back.
  return static_cast<int>(std::clamp<std::int64_t>(next_level_.Integer(0), level + 1,
                                                    kTopIpv6Level + 1));
}

std::optional<CachedAnswer> CacheConnection::Exact(const std::string& address,
                                                   const std::string& servers,
                                                   std::int64_t latest) {
  StatementUse find(find_exact_);
  find->Bind(1, address);
  find->Bind(2, servers);
  const std::optional<bool> row = find->StepShort();
  if (!row || !*row) return std::nullopt;
  CachedAnswer answer = ReadAnswer(find_exact_);
  if (!GivenBetween(answer, latest)) return std::nullopt;
  answer.status = find_exact_.Text(16);
  answer.servers = servers;
  return answer;
}

std::optional<std::int64_t> CacheConnection::ReadLastPruned() {
  // The statement a cached lookup prepares anyway: the look costs one step.
  StatementUse find(find_exact_);
  find->Bind(1, kPruneMark);
  find->Bind(2, kPruneMark);
  const std::optional<bool> row = find->StepShort();
  if (!row || !*row) return std::nullopt;
  return find_exact_.Integer(11);
}

std::size_t CacheConnection::DropServers(const std::string& servers) {
  SqliteTransaction transaction(open_.db);
  std::size_t dropped = 0;
  for (const char* sql : {"DELETE FROM ranges WHERE servers = ?1",
                          "DELETE FROM exact WHERE servers = ?1"}) {
    SqliteStatement drop(open_.db, sql);
    drop.Bind(1, servers);
    drop.Run();
    dropped += static_cast<std::size_t>(sqlite3_changes64(open_.db.handle()));
  }
  transaction.Commit();
  return dropped;
}

void CacheConnection::Store(const std::vector<const CachedAnswer*>& answers) {
  SqliteTransaction transaction(open_.db);
  for (const CachedAnswer* answer : answers) {
    if (const auto range = RangeAddress(*answer)) {
      StoreRange(*answer, *range);
    } else if (const auto ipv6_range = Ipv6RangeAddress(*answer)) {
      StoreRange(*answer, *ipv6_range);
    } else {
      StoreExact(*answer);
    }
  }
  transaction.Commit();
}

void CacheConnection::StoreRange(const CachedAnswer& answer, const KeptRange& range) {
  const std::uint32_t address = range.address;
  const std::uint32_t first = range.first;
  const std::uint32_t last = range.last;
  for (int level = 0; level <= LevelOf(first, last); ++level) {
    StatementUse drop(drop_overruled_);
    BindRangesHolding(drop_overruled_, level, address, answer.servers);
    drop->Bind(4, std::int64_t{last - first});
    drop->Run();
  }
  {
    StatementUse put(put_range_);
    BindAnswer(put_range_, answer, first, last);
    put->Bind(16, std::int64_t{LevelOf(first, last)});
    put->Bind(17, answer.servers);
    put->Run();
  }
  DropExact(answer);
}

void CacheConnection::StoreRange(const CachedAnswer& answer, const KeptIpv6Range& range) {
  const int top = WideLevel(range.first, range.last);
  const Address::Bytes size = WideDifference(range.last, range.first);
  // Every range of a lower level is smaller; of its own level, the smaller
  // ones are picked out here.
  for (int level = 0; level < top; level = NextIpv6Level(level, answer.servers)) {
    StatementUse drop(drop_ipv6_ranges_);
    BindIpv6RangesHolding(drop_ipv6_ranges_, level, range.address, answer.servers);
    drop->Run();
  }
  std::vector<std::int64_t> overruled;
  {
    StatementUse find(find_ipv6_range_);
    BindIpv6RangesHolding(find_ipv6_range_, top, range.address, answer.servers);
    while (find->Step()) {
      const Ipv6Row ends = ReadIpv6Ends(find_ipv6_range_);
      if (!ends.whole || WideDifference(ends.last, ends.first) < size) {
        overruled.push_back(find_ipv6_range_.Integer(16));
      }
    }
  }
  for (const std::int64_t id : overruled) {
    StatementUse drop(drop_range_);
    drop->Bind(1, id);
    drop->Run();
  }
  {
    StatementUse put(put_range_);
    BindAnswer(put_range_, answer, 0, 0);
    put->BindBlob(1, range.first);
    put->BindBlob(2, range.last);
    put->Bind(16, std::int64_t{top});
    put->Bind(17, answer.servers);
    put->Run();
  }
  DropExact(answer);
}

// A range now answers for the address: its own row goes.
void CacheConnection::DropExact(const CachedAnswer& answer) {
  StatementUse drop(drop_exact_);
  drop->Bind(1, answer.address);
  drop->Bind(2, answer.servers);
  drop->Run();
}

void CacheConnection::StoreExact(const CachedAnswer& answer) {
  StatementUse put(put_exact_);
  BindAnswer(put_exact_, answer, answer.range_first, answer.range_last);
  put->Bind(16, answer.status);
  put->Bind(17, answer.servers);
  put->Run();
}

}  // namespace ardelink::detail
