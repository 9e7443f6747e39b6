#ifndef ARDELINK_CACHE_CACHE_CONNECTION_H
#define ARDELINK_CACHE_CACHE_CONNECTION_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ardelink/address.h"
#include "ardelink/answer_cache.h"
#include "cache/sqlite_db.h"

namespace ardelink::detail {

// An "OK" answer whose range holds the address it was asked for is kept
// for its range: the three numbers, read once.
struct KeptRange {
  std::uint32_t address;
  std::uint32_t first;
  std::uint32_t last;
};

// The same for IPv6: the 16 bytes of each.
struct KeptIpv6Range {
  Address::Bytes address;
  Address::Bytes first;
  Address::Bytes last;
};

// One connection to the cache file with its prepared statements; used by
// one thread at a time.
class CacheConnection {
 public:
  // `check_schema`: the first connection of a cache makes or checks the
  // schema; later ones trust it.
  CacheConnection(const std::string& path, bool check_schema);

  // One snapshot for several reads, which also spares each read its own
  // transaction.
  SqliteTransaction ReadTransaction();

  // The answer of `servers` kept for the smallest range that holds the
  // address. Rows given before 1970 or after `latest`, or holding a value
  // longer than kLongestValue, answer nothing.
  std::optional<CachedAnswer> SmallestRangeHolding(std::uint32_t address,
                                                   const std::string& servers,
                                                   std::int64_t latest);
  std::optional<CachedAnswer> SmallestRangeHolding(const Address::Bytes& address,
                                                   const std::string& servers,
                                                   std::int64_t latest);
  // The answer of `servers` kept for exactly this address text; the same
  // rows answer nothing.
  std::optional<CachedAnswer> Exact(const std::string& address, const std::string& servers,
                                    std::int64_t latest);

  // Drops every answer of `servers`; how many there were.
  std::size_t DropServers(const std::string& servers);

  // In one transaction.
  void Store(const std::vector<const CachedAnswer*>& answers);

  // When the file last pruned itself (the mark of cache_care.h), if it
  // did, as the first connection read it with the schema check.
  std::optional<std::int64_t> last_pruned() const { return last_pruned_; }

  SqliteDb& db() { return open_.db; }

 private:
  void StoreRange(const CachedAnswer& answer, const KeptRange& range);
  void StoreRange(const CachedAnswer& answer, const KeptIpv6Range& range);
  void StoreExact(const CachedAnswer& answer);
  void DropExact(const CachedAnswer& answer);
  // The next level after `level` that may hold IPv6 ranges of `servers`;
  // past the top when none does.
  int NextIpv6Level(int level, const std::string& servers);

  std::optional<std::int64_t> ReadLastPruned();

  struct OpenDb {
    explicit OpenDb(const std::string& path) : db(path) {}
    SqliteDb db;
  };
  OpenDb open_;
  SqliteStatement find_range_;
  SqliteStatement find_exact_;
  SqliteStatement put_range_;
  SqliteStatement drop_overruled_;
  SqliteStatement put_exact_;
  SqliteStatement drop_exact_;
  SqliteStatement find_ipv6_range_;
  SqliteStatement drop_ipv6_ranges_;
  SqliteStatement drop_range_;
  SqliteStatement next_level_;
  std::optional<std::int64_t> last_pruned_;
};

// The latest answered_at a row of an answer may hold: a day after `now`, as
// clocks of the machines sharing a file may differ. Later times are
// crafted or broken.
std::int64_t LatestAnswerTime(std::int64_t now);

// The IPv4 address of the text as a number, when it is one.
std::optional<std::uint32_t> Ipv4Number(std::string_view text);

// Whether an answer is kept for its range.
std::optional<KeptRange> RangeAddress(const CachedAnswer& answer);
std::optional<KeptIpv6Range> Ipv6RangeAddress(const CachedAnswer& answer);

}  // namespace ardelink::detail

#endif
