#include "cache/cache_connection.h"

#include <bit>

#include "address/dotted_quad.h"
#include "cache/cache_schema.h"

namespace ardelink::detail {
namespace {

// The ranges that hold address ?1, found through the index on (level,
// first): a range at level L starts within 2^L - 1 below the address, so
// each of the 33 levels is one short index range. ?2 is the highest level
// wanted.
#define ARDELINK_RANGES_HOLDING                                                   \
  "WITH RECURSIVE levels(l) AS (SELECT 0 UNION ALL SELECT l + 1 FROM levels "    \
  "WHERE l < ?2) "                                                               \
  "SELECT r.* FROM levels CROSS JOIN ranges AS r "                               \
  "ON r.level = levels.l AND r.first BETWEEN max(?1 - ((1 << levels.l) - 1), 0) " \
  "AND ?1 AND r.last >= ?1 "

constexpr const char* kFindRange =
    "SELECT first, last, range_start, range_end, organization_jp, organization_en, "
    "country_code, country, whois_server, whois_logs, address, answered_at FROM ("
    ARDELINK_RANGES_HOLDING
    ") ORDER BY last - first, answered_at DESC LIMIT 1";

// ?3: the size (last - first) of the range that overrules.
constexpr const char* kDropOverruled =
    "DELETE FROM ranges WHERE id IN (SELECT id FROM (" ARDELINK_RANGES_HOLDING
    ") WHERE last - first < ?3)";

#undef ARDELINK_RANGES_HOLDING

constexpr const char* kPutRange =
    "INSERT OR REPLACE INTO ranges(first, last, range_start, range_end, organization_jp, "
    "organization_en, country_code, country, whois_server, whois_logs, address, answered_at, "
    "level) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";

constexpr const char* kFindExact =
    "SELECT first, last, range_start, range_end, organization_jp, organization_en, "
    "country_code, country, whois_server, whois_logs, address, answered_at, status "
    "FROM exact WHERE address = ?1";

constexpr const char* kPutExact =
    "INSERT OR REPLACE INTO exact(first, last, range_start, range_end, organization_jp, "
    "organization_en, country_code, country, whois_server, whois_logs, address, answered_at, "
    "status) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";

constexpr const char* kDropExact = "DELETE FROM exact WHERE address = ?1";

constexpr std::int64_t kTopLevel = 32;

std::int64_t LevelOf(std::uint32_t first, std::uint32_t last) {
  return std::bit_width(last - first);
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
  return a;
}

// Parameters 1 to 12 of both put statements: the range's numbers, the
// texts, the time.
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
  s.Bind(at, a.answered_at);
}

}  // namespace

std::optional<KeptRange> RangeAddress(const CachedAnswer& answer) {
  if (answer.status != "OK") return std::nullopt;
  const auto address = ParseDottedQuad(answer.address);
  const auto first = ParseDottedQuad(answer.range_start);
  const auto last = ParseDottedQuad(answer.range_end);
  if (!address || !first || !last) return std::nullopt;
  if (*first > *address || *address > *last) return std::nullopt;
  return KeptRange{*address, *first, *last};
}

CacheConnection::OpenDb::OpenDb(const std::string& path, bool check_schema) : db(path) {
  if (check_schema) PrepareSchema(db);
  ConfigureConnection(db);
}

CacheConnection::CacheConnection(const std::string& path, bool check_schema)
    : open_(path, check_schema),
      find_range_(open_.db, kFindRange),
      find_exact_(open_.db, kFindExact),
      put_range_(open_.db, kPutRange),
      drop_overruled_(open_.db, kDropOverruled),
      put_exact_(open_.db, kPutExact),
      drop_exact_(open_.db, kDropExact) {}

std::optional<CachedAnswer> CacheConnection::SmallestRangeHolding(std::uint32_t address) {
  StatementUse find(find_range_);
  find->Bind(1, std::int64_t{address});
  find->Bind(2, kTopLevel);
  if (!find->Step()) return std::nullopt;
  CachedAnswer answer = ReadAnswer(find_range_);
  answer.status = "OK";
  return answer;
}

std::optional<CachedAnswer> CacheConnection::Exact(const std::string& address) {
  StatementUse find(find_exact_);
  find->Bind(1, address);
  if (!find->Step()) return std::nullopt;
  CachedAnswer answer = ReadAnswer(find_exact_);
  answer.status = find_exact_.Text(12);
  return answer;
}

void CacheConnection::Store(const std::vector<const CachedAnswer*>& answers) {
  SqliteTransaction transaction(open_.db);
  for (const CachedAnswer* answer : answers) {
    if (const auto range = RangeAddress(*answer)) {
      StoreRange(*answer, *range);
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
  {
    StatementUse drop(drop_overruled_);
    drop->Bind(1, std::int64_t{address});
    drop->Bind(2, LevelOf(first, last));
    drop->Bind(3, std::int64_t{last - first});
    drop->Run();
  }
  {
    StatementUse put(put_range_);
    BindAnswer(put_range_, answer, first, last);
    put->Bind(13, LevelOf(first, last));
    put->Run();
  }
  StatementUse drop(drop_exact_);
  drop->Bind(1, answer.address);
  drop->Run();
}

void CacheConnection::StoreExact(const CachedAnswer& answer) {
  StatementUse put(put_exact_);
  BindAnswer(put_exact_, answer, answer.range_first, answer.range_last);
  put->Bind(13, answer.status);
  put->Run();
}

}  // namespace ardelink::detail
