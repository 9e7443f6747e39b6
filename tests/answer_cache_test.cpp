// The answer cache: what it keeps of a lookup, which kept answer serves an
// address, how long, and how it treats files that are not its own.

#include "ardelink/answer_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ardelink/address.h"
#include "ardelink/settings.h"
#include "cache/cache_schema.h"
#include "cache/sqlite_db.h"
#include "support/registry_servers.h"
#include "support/reply_fixture.h"
#include "support/work_dir.h"

namespace ardelink {
namespace {

using testing::ReadTestData;
using testing::RegistryServers;
using testing::Reply;
using testing::WorkDir;
using ::testing::HasSubstr;

// Every time in these tests is counted from this fixed instant, passed both as the time of the
// answer and as the time of the search, so ages come out exact whatever the real clock says.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::chrono::seconds kWeek = AnswerCache::kDefaultMaxAge;

std::string Dotted(std::uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
         std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
}

// 0 for an IPv6 address, as the cache gives it.
std::uint32_t Number(const std::string& dotted) {
  // An IPv6 text must leave here, since sscanf would not read four numbers from it and the check
  // below would fail the test.
  if (dotted.find(':') != std::string::npos) return 0;
  unsigned a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ(std::sscanf(dotted.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d), 4) << dotted;
  return (a << 24) | (b << 16) | (c << 8) | d;
}

// An "OK" answer for `address` inside first..last, named after the range.
CachedAnswer Answer(const std::string& address, const std::string& first, const std::string& last,
                    std::int64_t answered_at = kNow) {
  // The servers field is left as it is by default, so the answer is found by the Find that names
  // no servers. The numeric ends are worked out from the texts, so the two agree unless a test
  // changes one afterwards, as the odd range further down does.
  CachedAnswer a;
  a.address = address;
  a.status = "OK";
  a.range_start = first;
  a.range_end = last;
  a.range_first = Number(first);
  a.range_last = Number(last);
  // The names carry the range, so a test can tell from them which stored answer came back.
  a.organization_jp = "組織 " + first + "-" + last;
  a.organization_en = "Org " + first + "-" + last;
  a.country_code = "JP";
  a.country = "日本 (JP)";
  a.whois_server = "whois.example";
  a.whois_logs = "reply for " + address + "<br>";
  a.answered_at = answered_at;
  return a;
}

// An answer without a range: the cache can file it under the address text alone. The address need
// not be an address at all, and some tests pass SQL text or an AS number.
CachedAnswer Miss(const std::string& address, const std::string& status,
                  std::int64_t answered_at = kNow) {
  CachedAnswer a;
  a.address = address;
  a.status = status;
  a.whois_logs = "nothing<br>";
  a.answered_at = answered_at;
  return a;
}

// The range of the answer the cache gives, as "first-last", or "none".
std::string RangeFound(const AnswerCache& cache, const std::string& address,
                       std::chrono::seconds max_age = kWeek, std::int64_t now = kNow) {
  // This asks on behalf of the default servers. Answers stored under another servers key come back
  // as "none" here, even when their range holds the address.
  const auto found = cache.Find(address, max_age, now);
  if (!found) return "none";
  return found->range_start + "-" + found->range_end;
}

class AnswerCacheTest : public ::testing::Test {
 protected:
  // Must stay declared before path, whose initialiser calls dir.path(): members are initialised in
  // the order of declaration. GoogleTest builds a new fixture for each test, so no test sees the
  // file of another.
  WorkDir dir;
  std::string path = (dir.path() / "answers.sqlite").string();
};

TEST_F(AnswerCacheTest, KeepsWhatTheLookupGaveAndAnswersOtherAddressesOfTheRange) {
  RegistryServers servers;
  servers.Hold(Registry::kJpnic, "192.41.192.",
               Reply::Send(ReadTestData("real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin")));
  Who who(servers.MakeSettings(std::chrono::milliseconds(2000)));
  // Sets the host's choice of language before the lookup. FromLookup has to read the organisation
  // in both languages, which means the choice must be put back afterwards; the text remembered in
  // `english` shows whether it was.
  who.OrgJapan(kFalse);
  ASSERT_EQ(who.GetIPInfo("192.41.192.10"), "OK");
  const std::string english = who.Organization();

  AnswerCache cache(path);
  const CachedAnswer kept = AnswerCache::FromLookup(who, kFalse, "192.41.192.10", "OK", kNow);
  // The host's setting stays as it was.
  EXPECT_EQ(who.Organization(), english);
  EXPECT_EQ(kept.organization_en, "Japan Network Information Center");
  EXPECT_EQ(kept.organization_jp, "社団法人 日本ネットワークインフォメーションセンター");
  // IPRange gives both ends in one text, joined by a wide tilde between spaces. Joining the two
  // separate ends the same way shows that they were split at the right place.
  EXPECT_EQ(kept.range_start + " ～ " + kept.range_end, who.IPRange());
  EXPECT_EQ(kept.range_first, Number(kept.range_start));
  EXPECT_EQ(kept.range_last, Number(kept.range_end));
  EXPECT_EQ(kept.country, who.Country());
  EXPECT_EQ(kept.country_code, "JP");
  EXPECT_EQ(kept.whois_server, "127.0.0.2");
  EXPECT_EQ(kept.whois_logs, who.WhoisLogs());
  cache.Store(kept);

  // Another address of the range, through another object on the same file.
  AnswerCache again(path);
  // The lookup went to the test's own servers, so its answer is filed under a key made from those
  // settings, and the search must give the same key to find it.
  const auto found =
      again.Find("192.41.192.200", AnswerCache::ServersKey(who.settings()), kWeek, kNow + 60);
  // An ASSERT, because the lines below dereference `found`.
  ASSERT_TRUE(found.has_value());
  // Asked of other servers, as by default, it answers nothing.
  EXPECT_FALSE(again.Find("192.41.192.200", kWeek, kNow + 60).has_value());
  EXPECT_EQ(found->status, "OK");
  EXPECT_EQ(found->address, "192.41.192.10");
  EXPECT_EQ(found->organization_jp, kept.organization_jp);
  EXPECT_EQ(found->organization_en, kept.organization_en);
  EXPECT_EQ(found->range_start, kept.range_start);
  EXPECT_EQ(found->range_end, kept.range_end);
  EXPECT_EQ(found->range_first, kept.range_first);
  EXPECT_EQ(found->range_last, kept.range_last);
  EXPECT_EQ(found->country_code, kept.country_code);
  EXPECT_EQ(found->country, kept.country);
  EXPECT_EQ(found->whois_server, kept.whois_server);
  EXPECT_EQ(found->whois_logs, kept.whois_logs);
  // A hit 60 seconds later does not renew the answer: its age goes on counting from the lookup.
  EXPECT_EQ(found->answered_at, kNow);
  EXPECT_EQ(RangeFound(again, "192.41.193.0"), "none");
  EXPECT_EQ(RangeFound(again, "192.41.191.255"), "none");
}

TEST_F(AnswerCacheTest, TheSmallestKeptRangeThatHoldsTheAddressAnswers) {
  AnswerCache cache(path);
  for (const auto& [first, last] : std::vector<std::pair<std::string, std::string>>{
           {"0.0.0.0", "255.255.255.255"},
           {"10.0.0.0", "10.255.255.255"},
           {"10.1.0.0", "10.1.255.255"},
           {"10.1.2.0", "10.1.2.255"},
           {"10.1.2.7", "10.1.2.7"},
           {"10.1.1.200", "10.1.3.10"},  // not a block, across two /24s
           {"255.255.255.255", "255.255.255.255"},
       }) {
    // Stored from their own first address, so no one overrules another.
    cache.Store(Answer(first, first, last));
  }
  const struct {
    const char* address;
    const char* range;
  } kCases[] = {
      {"10.1.2.7", "10.1.2.7-10.1.2.7"},
      {"10.1.2.8", "10.1.2.0-10.1.2.255"},
      {"10.1.2.0", "10.1.2.0-10.1.2.255"},
      {"10.1.1.250", "10.1.1.200-10.1.3.10"},
      {"10.1.3.10", "10.1.1.200-10.1.3.10"},
      {"10.1.3.11", "10.1.0.0-10.1.255.255"},
      {"10.200.0.1", "10.0.0.0-10.255.255.255"},
      {"11.0.0.0", "0.0.0.0-255.255.255.255"},
      {"0.0.0.0", "0.0.0.0-255.255.255.255"},
      {"255.255.255.255", "255.255.255.255-255.255.255.255"},
      {"255.255.255.254", "0.0.0.0-255.255.255.255"},
  };
  for (const auto& c : kCases) EXPECT_EQ(RangeFound(cache, c.address), c.range) << c.address;
}

// Two ranges of one size hold the address: the later answer tells it.
TEST_F(AnswerCacheTest, OfEqualRangesTheLaterAnswerAnswers) {
  AnswerCache cache(path);
  cache.Store(Answer("10.1.1.50", "10.1.0.128", "10.1.1.127", kNow - 100));
  cache.Store(Answer("10.1.0.10", "10.1.0.0", "10.1.0.255", kNow - 10));
  cache.Store(Answer("10.1.1.10", "10.1.1.0", "10.1.1.255", kNow - 200));
  EXPECT_EQ(RangeFound(cache, "10.1.0.200"), "10.1.0.0-10.1.0.255");
  EXPECT_EQ(RangeFound(cache, "10.1.1.100"), "10.1.0.128-10.1.1.127");
  EXPECT_EQ(RangeFound(cache, "10.1.1.200"), "10.1.1.0-10.1.1.255");
}

// Any set of ranges: the answer is the smallest holder a full search finds.
TEST_F(AnswerCacheTest, RandomRangesAgreeWithAFullSearch) {
  AnswerCache cache(path);
  // A fixed seed, so that a failure can be repeated.
  std::mt19937 random(16);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  std::vector<CachedAnswer> batch;
  // Addresses in a /12 so ranges overlap often; sizes from 1 to 2^20.
  for (int i = 0; i < 400; ++i) {
    // The exponent is drawn first, from 0 to 20, and then a size from 1 up to that power of two.
    // Small and large ranges both turn up often; a size drawn evenly up to 2^20 would hardly ever
    // be small.
    const std::uint32_t size = 1u + (random() % (1u << (random() % 21)));
    const std::uint32_t first = 0x0A000000u + random() % (1u << 20);
    const std::uint32_t last = first + size - 1;
    ranges.emplace_back(first, last);
    batch.push_back(Answer(Dotted(first), Dotted(first), Dotted(last), kNow));
  }
  // Stored from their first address, in order of size, so none is
  // overruled by a larger one stored after it.
  std::sort(batch.begin(), batch.end(), [](const CachedAnswer& a, const CachedAnswer& b) {
    // Compares last minus first, one less than the size, largest first. Storing a large range
    // whose own address lies in a smaller one would remove the smaller, and the plain search
    // below, which knows nothing of that, would then disagree.
    return a.range_last - a.range_first > b.range_last - b.range_first;
  });
  cache.Store(batch);
  for (int i = 0; i < 600; ++i) {
    // Drawn from twice the span of the starts, so the search also meets addresses that few ranges
    // or none hold.
    const std::uint32_t address = 0x0A000000u + random() % (1u << 21);
    std::optional<std::pair<std::uint32_t, std::uint32_t>> best;
    // The plain search that the cache is measured against: it looks at every range and keeps the
    // smallest holder. With the strict comparison the first of several equal ones stays.
    for (const auto& r : ranges) {
      if (r.first <= address && address <= r.second &&
          (!best || r.second - r.first < best->second - best->first)) {
        best = r;
      }
    }
    const auto found = cache.Find(Dotted(address), kWeek, kNow);
    // An ASSERT, since `found` is dereferenced below whenever `best` is set.
    ASSERT_EQ(found.has_value(), best.has_value()) << Dotted(address);
    if (best) {
      // Equal sizes may tie; the size is what must agree.
      EXPECT_EQ(found->range_last - found->range_first, best->second - best->first)
          << Dotted(address);
      EXPECT_LE(found->range_first, address);
      EXPECT_GE(found->range_last, address);
    }
  }
}

TEST_F(AnswerCacheTest, AgeLimits) {
  AnswerCache cache(path);
  // Eight days are 691200 seconds, more than the 604800 of a week, so this answer fails the
  // default limit and passes one of nine days.
  cache.Store(Answer("10.0.0.1", "10.0.0.0", "10.0.255.255", kNow - 8 * 24 * 3600));
  cache.Store(Answer("10.1.0.1", "10.1.0.0", "10.1.255.255", kNow - 3600));
  EXPECT_EQ(RangeFound(cache, "10.0.0.9"), "none");
  EXPECT_EQ(RangeFound(cache, "10.0.0.9", std::chrono::hours(24 * 9)), "10.0.0.0-10.0.255.255");
  EXPECT_EQ(RangeFound(cache, "10.1.0.9"), "10.1.0.0-10.1.255.255");
  EXPECT_EQ(RangeFound(cache, "10.1.0.9", std::chrono::minutes(30)), "none");

  // A too old smallest range is not answered by a young larger one: the
  // registry gave a more specific answer there.
  cache.Store(Answer("10.2.0.1", "10.2.0.0", "10.2.255.255", kNow));
  cache.Store(Answer("10.2.3.1", "10.2.3.0", "10.2.3.255", kNow - 8 * 24 * 3600));
  EXPECT_EQ(RangeFound(cache, "10.2.3.9"), "none");
  EXPECT_EQ(RangeFound(cache, "10.2.4.9"), "10.2.0.0-10.2.255.255");
}

TEST_F(AnswerCacheTest, OtherAnswersAreKeptForTheExactAddressForAnHour) {
  AnswerCache cache(path);
  // Quotes and SQL in an address must be kept as plain data. If the text were pasted into a
  // statement, the store would fail or the ranges table would go, and the later checks on ranges
  // would not hold.
  const std::string hostile = "10.9.9.9'); DROP TABLE ranges; --";
  // The two misses lie on either side of an hour, at 59 and 61 minutes. The second is refused
  // below although the search allows a week.
  cache.Store(Miss("10.9.9.9", "NotFound", kNow - 59 * 60));
  cache.Store(Miss("10.9.9.10", "connect:接続が拒否されました。", kNow - 61 * 60));
  cache.Store(Miss(hostile, "Invalid Address", kNow));
  // An "OK" answer whose range is no pair of addresses, or does not hold the
  // address, is kept for the address alone, for the usual age.
  CachedAnswer odd = Answer("10.9.8.1", "10.9.8.0", "10.9.8.255", kNow - 2 * 3600);
  odd.range_start = "10.9.8";
  cache.Store(odd);
  cache.Store(Answer("10.9.7.1", "10.9.6.0", "10.9.6.255", kNow));

  const auto miss = cache.Find("10.9.9.9", kWeek, kNow);
  ASSERT_TRUE(miss.has_value());
  EXPECT_EQ(miss->status, "NotFound");
  EXPECT_EQ(miss->whois_logs, "nothing<br>");
  // The caller's limit still applies to a miss when it is shorter than the hour: 59 minutes is too
  // old for a limit of 30.
  EXPECT_FALSE(cache.Find("10.9.9.9", std::chrono::minutes(30), kNow).has_value());
  EXPECT_FALSE(cache.Find("10.9.9.10", kWeek, kNow).has_value());
  EXPECT_FALSE(cache.Find("10.9.9.11", kWeek, kNow).has_value());
  ASSERT_TRUE(cache.Find(hostile, kWeek, kNow).has_value());
  EXPECT_EQ(cache.Find(hostile, kWeek, kNow)->status, "Invalid Address");
  // This "OK" answer is two hours old and is still found, so the limit of an hour depends on the
  // status and not on being kept for a single address.
  EXPECT_EQ(RangeFound(cache, "10.9.8.1"), "10.9.8-10.9.8.255");
  EXPECT_EQ(RangeFound(cache, "10.9.8.2"), "none");
  EXPECT_EQ(RangeFound(cache, "10.9.7.1"), "10.9.6.0-10.9.6.255");
  EXPECT_EQ(RangeFound(cache, "10.9.6.1"), "none");

  // A later "OK" replaces the miss.
  cache.Store(Answer("10.9.9.9", "10.9.9.0", "10.9.9.255", kNow));
  EXPECT_EQ(RangeFound(cache, "10.9.9.9"), "10.9.9.0-10.9.9.255");
  // The range text alone would not show that the old miss is out of the way; the status does.
  EXPECT_EQ(cache.Find("10.9.9.9", kWeek, kNow)->status, "OK");
}

TEST_F(AnswerCacheTest, ANewerAnswerForAnAddressOverrulesSmallerRangesHoldingIt) {
  AnswerCache cache(path);
  cache.Store(Answer("10.3.1.1", "10.3.1.0", "10.3.1.255", kNow - 100));
  cache.Store(Answer("10.3.2.1", "10.3.2.0", "10.3.2.255", kNow - 100));
  cache.Store(Answer("10.3.1.1", "10.3.1.0", "10.3.1.255", kNow - 50));  // same range again
  // Storing the same range again replaces its answer, so the age is now 50 seconds and not 100.
  EXPECT_EQ(cache.Find("10.3.1.9", kWeek, kNow)->answered_at, kNow - 50);
  // Asked again, the registry now gives the /16 for 10.3.1.1.
  cache.Store(Answer("10.3.1.1", "10.3.0.0", "10.3.255.255", kNow));
  EXPECT_EQ(RangeFound(cache, "10.3.1.9"), "10.3.0.0-10.3.255.255");
  // The other /24 was not contradicted.
  EXPECT_EQ(RangeFound(cache, "10.3.2.9"), "10.3.2.0-10.3.2.255");
}

// The same rules as for IPv4, over 128 bits. The range across two /48s spans fewer than 2^65
// addresses and a /48 has 2^80, so the odd range wins wherever both hold the address.
TEST_F(AnswerCacheTest, TheSmallestKeptIpv6RangeThatHoldsTheAddressAnswers) {
  AnswerCache cache(path);
  for (const auto& [first, last] : std::vector<std::pair<std::string, std::string>>{
           {"::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
           {"2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff"},
           {"2001:db8:1234::", "2001:db8:1234:ffff:ffff:ffff:ffff:ffff"},
           {"2001:db8:1234:5600::", "2001:db8:1234:56ff:ffff:ffff:ffff:ffff"},
           {"2001:db8:1234:5678::1", "2001:db8:1234:5678::1"},
           // Not a prefix, across two /48s.
           {"2001:db8:1233:ffff::", "2001:db8:1234:0:ffff::"},
           {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
       }) {
    cache.Store(Answer(first, first, last));
  }
  // An IPv4 range holds no IPv6 address, nor an IPv6 range an IPv4 one.
  cache.Store(Answer("0.0.0.0", "0.0.0.0", "255.255.255.255"));
  const struct {
    const char* address;
    const char* range;
  } kCases[] = {
      {"2001:db8:1234:5678::1", "2001:db8:1234:5678::1-2001:db8:1234:5678::1"},
      {"2001:0DB8:1234:5678:0:0:0:1", "2001:db8:1234:5678::1-2001:db8:1234:5678::1"},
      {"2001:db8:1234:5678::2", "2001:db8:1234:5600::-2001:db8:1234:56ff:ffff:ffff:ffff:ffff"},
      {"2001:db8:1234:5700::", "2001:db8:1234::-2001:db8:1234:ffff:ffff:ffff:ffff:ffff"},
      {"2001:db8:1234::ff", "2001:db8:1233:ffff::-2001:db8:1234:0:ffff::"},
      {"2001:db8:1233:ffff:ffff::", "2001:db8:1233:ffff::-2001:db8:1234:0:ffff::"},
      {"2001:db8:1233:fffe::", "2001:db8::-2001:db8:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"2001:db9::", "::-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"::1", "::-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
       "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"::ffff:10.1.2.3", "0.0.0.0-255.255.255.255"},
      {"10.1.2.3", "0.0.0.0-255.255.255.255"},
  };
  for (const auto& c : kCases) EXPECT_EQ(RangeFound(cache, c.address), c.range) << c.address;
  const auto found = cache.Find("2001:db8:1234:5678::2", kWeek, kNow);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->address, "2001:db8:1234:5600::");
  EXPECT_EQ(found->organization_en,
            "Org 2001:db8:1234:5600::-2001:db8:1234:56ff:ffff:ffff:ffff:ffff");
  // Numeric ends exist for IPv4 alone; for an IPv6 range the texts are what a caller has to use.
  EXPECT_EQ(found->range_first, 0u);
}

// 128-bit numbers from two 64-bit halves, for the full search below.
struct Wide {
  // The high half must be declared first: the defaulted comparison goes through the members in
  // order, and in this order it is the order of the numbers.
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  friend auto operator<=>(const Wide&, const Wide&) = default;
};

Wide Plus(Wide a, std::uint64_t b) {
  const std::uint64_t low = a.low + b;
  // The low half wraps when the sum is too large, and is then smaller than it was, which is the
  // sign to carry. {0, 0xffffffffffffffff} plus 1 gives {1, 0}.
  return {a.high + (low < a.low ? 1 : 0), low};
}

Wide Minus(Wide a, Wide b) {
  // Borrows one from the high half when the low half of b is the larger: {1, 0} minus {0, 1} is
  // {0, 0xffffffffffffffff}. It needs a >= b, or the result wraps round.
  return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
}

std::string TextOf(Wide w) {
  Address::Bytes bytes{};
  for (int i = 0; i < 8; ++i) {
    // Bytes go in network order, the highest first: i = 0 shifts by 56 and i = 7 by 0. The low
    // half fills bytes 8 to 15 in the same way.
    bytes[i] = static_cast<std::uint8_t>(w.high >> (56 - 8 * i));
    bytes[8 + i] = static_cast<std::uint8_t>(w.low >> (56 - 8 * i));
  }
  return Address::IPv6(bytes).ToString();
}

// Ranges that straddle the two halves: the search must be exact across all
// 128 bits.
TEST_F(AnswerCacheTest, RandomIpv6RangesAgreeWithAFullSearch) {
  AnswerCache cache(path);
  std::mt19937_64 random(6);
  // The low half is 2^24 short of wrapping, so an offset of that much or more carries into the
  // high half. A search that compared the halves wrongly would go astray there.
  const Wide base{0x20010db800000000u, 0xffffffffff000000u};
  struct Kept {
    Wide first, last;
  };
  std::vector<Kept> ranges;
  std::vector<std::pair<Wide, CachedAnswer>> batch;
  for (int i = 0; i < 300; ++i) {
    // Sizes run from 1 to 2^40, again with the exponent drawn first so that small ranges are
    // common.
    const std::uint64_t size = 1u + random() % (std::uint64_t{1} << (random() % 41));
    const Wide first = Plus(base, random() % (std::uint64_t{1} << 40));
    const Wide last = Plus(first, size - 1);
    ranges.push_back({first, last});
    // The size goes along with its answer for the sort, because the numeric ends in the answer are
    // 0 for IPv6 and could not order anything.
    batch.emplace_back(Minus(last, first),
                       Answer(TextOf(first), TextOf(first), TextOf(last), kNow));
  }
  // From the largest down, so that none is overruled by one stored later.
  std::sort(batch.begin(), batch.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<CachedAnswer> answers;
  for (auto& [size, answer] : batch) answers.push_back(std::move(answer));
  cache.Store(answers);
  for (int i = 0; i < 400; ++i) {
    // Twice the span of the starts, so that some addresses have few holders or none.
    const Wide address = Plus(base, random() % (std::uint64_t{1} << 41));
    std::optional<Kept> best;
    for (const Kept& r : ranges) {
      if (r.first <= address && address <= r.last &&
          (!best || Minus(r.last, r.first) < Minus(best->last, best->first))) {
        best = r;
      }
    }
    const auto found = cache.Find(TextOf(address), kWeek, kNow);
    ASSERT_EQ(found.has_value(), best.has_value()) << TextOf(address);
    if (!best) continue;
    // The range has to be read back from its texts, as the numeric ends say nothing for IPv6.
    const auto range = AddressRange::Parse(found->range_start, found->range_end);
    ASSERT_TRUE(range.has_value());
    EXPECT_TRUE(range->Holds(*Address::Parse(TextOf(address)))) << TextOf(address);
    // Equal sizes may tie; the size is what must agree.
    bool same_size = false;
    // Finds the answer's range among those generated and compares its size with that of the best.
    // A range that was never stored matches none, leaves same_size false and fails the test. This
    // relies on the cache giving back texts in the form TextOf writes.
    for (const Kept& r : ranges) {
      if (TextOf(r.first) == found->range_start && TextOf(r.last) == found->range_end) {
        same_size = Minus(r.last, r.first) == Minus(best->last, best->first);
      }
    }
    EXPECT_TRUE(same_size) << TextOf(address) << " found " << found->range_start;
  }
}

TEST_F(AnswerCacheTest, ANewerIpv6AnswerOverrulesSmallerRangesHoldingIt) {
  AnswerCache cache(path);
  cache.Store(Answer("2001:db8:3:1::1", "2001:db8:3:1::", "2001:db8:3:1:ffff:ffff:ffff:ffff",
                     kNow - 100));
  cache.Store(Answer("2001:db8:3:2::1", "2001:db8:3:2::", "2001:db8:3:2:ffff:ffff:ffff:ffff",
                     kNow - 100));
  // Of its own level: one smaller range (a /65 and a bit) and one of the same size.
  cache.Store(Answer("2001:db8:3:1::1", "2001:db8:3:1::", "2001:db8:3:1:8000::", kNow - 90));
  cache.Store(Answer("2001:db8:3::1", "2001:db8:3::", "2001:db8:3::ffff", kNow - 90));
  // The range that ends at 8000:: has just over half the addresses of the /64 around it, so it is
  // the smallest holder for now.
  EXPECT_EQ(RangeFound(cache, "2001:db8:3:1::9"), "2001:db8:3:1::-2001:db8:3:1:8000::");
  // Asked again, the registry now gives the /48 for 2001:db8:3:1::1.
  cache.Store(Answer("2001:db8:3:1::1", "2001:db8:3::", "2001:db8:3:ffff:ffff:ffff:ffff:ffff", kNow));
  // Two ranges held the address asked, the /64 and the half-sized one, and both must go. The check
  // on 9000:: is needed as well: that address was in the /64 alone, so it shows that the /64 went
  // too.
  EXPECT_EQ(RangeFound(cache, "2001:db8:3:1::9"), "2001:db8:3::-2001:db8:3:ffff:ffff:ffff:ffff:ffff");
  EXPECT_EQ(RangeFound(cache, "2001:db8:3:1:9000::"),
            "2001:db8:3::-2001:db8:3:ffff:ffff:ffff:ffff:ffff");
  // Ranges that do not hold the address asked were not contradicted.
  EXPECT_EQ(RangeFound(cache, "2001:db8:3:2::9"), "2001:db8:3:2::-2001:db8:3:2:ffff:ffff:ffff:ffff");
  EXPECT_EQ(RangeFound(cache, "2001:db8:3::9"), "2001:db8:3::-2001:db8:3::ffff");
  // A miss is kept for the canonical address alone.
  cache.Store(Miss("2001:DB8:9::0:1", "NotFound"));
  EXPECT_EQ(cache.Find("2001:db8:9::1", kWeek, kNow)->status, "NotFound");
  EXPECT_FALSE(cache.Find("2001:db8:9::2", kWeek, kNow).has_value());
}

// Writes `sql` into a new SQLite file at `path`.
void MakeSqliteFile(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

void WriteBytes(const std::string& path, const std::string& bytes, std::streamoff at = 0) {
  // Opening for both reading and writing keeps what is in the file, which the damage test needs to
  // leave the first page alone, but it cannot make a file. The second open does that.
  std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!out) out.open(path, std::ios::out | std::ios::binary);
  out.seekp(at);
  out << bytes;
}

TEST_F(AnswerCacheTest, FilesThatAreNotOurCacheGiveAClearError) {
  const struct {
    const char* name;
    // A function for each case, because the cases differ in kind: bytes, SQL, a folder and a pipe.
    // Each is called with the path the cache is then asked to open.
    std::function<void(const std::string&)> make;
    CacheError::Kind kind;
    const char* says;
  } kCases[] = {
      {"text", [](const std::string& p) { WriteBytes(p, std::string(5000, 'x')); },
       CacheError::Kind::kDamaged, "damaged or not a database"},
      {"foreign",
       [](const std::string& p) { MakeSqliteFile(p, "CREATE TABLE notes(body TEXT);"); },
       CacheError::Kind::kForeign, "another program"},
      {"other application id",
       [](const std::string& p) { MakeSqliteFile(p, "PRAGMA application_id = 7;"); },
       CacheError::Kind::kForeign, "another program"},
      {"older",
       [](const std::string& p) {
         // The id is the one the cache's own files carry here, so the file counts as ours. No
         // user_version is set and SQLite gives 0, hence "schema 0" in the message.
         MakeSqliteFile(p, "PRAGMA application_id = 1098015820; CREATE TABLE ranges(x);");
       },
       CacheError::Kind::kOlderVersion, "older ardelink (schema 0, this version reads 3)"},
      {"newer",
       [](const std::string& p) {
         // Version 4 is one more than the 3 this code reads. Such a file must be refused, not made
         // anew as an older cache can be.
         MakeSqliteFile(p, "PRAGMA application_id = 1098015820; PRAGMA user_version = 4; "
                           "CREATE TABLE ranges(x);");
       },
       CacheError::Kind::kNewerVersion, "newer ardelink"},
      {"folder", [](const std::string& p) { std::filesystem::create_directory(p); },
       CacheError::Kind::kUnavailable, "cannot open"},
      {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       CacheError::Kind::kUnavailable, "not a regular file"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string file = (dir.path() / c.name).string();
    c.make(file);
    try {
      AnswerCache cache(file);
      ADD_FAILURE() << "opened";
    } catch (const CacheError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_THAT(e.what(), HasSubstr(c.says));
      // The message must name the file, so that the user knows which one to look at.
      EXPECT_THAT(e.what(), HasSubstr(file));
    }
  }
}

// IPv6 ranges are kept in the file's own table beside the IPv4 ones: the
// schema and its version stay as they were, so every version reads the
// file, and ranges of the two families never answer for one another, even
// where their numbers and levels are the same.
// A file of the version before kept no abuse mailbox, origin AS or AS
// name: its answers would say there is none, so they go and the file is
// made anew; what is kept now comes back whole, from both tables.
TEST_F(AnswerCacheTest, AFileOfTheVersionBeforeIsMadeAnewAndTheNewTextsAreKept) {
  // The columns both tables had in common at version 2. The abuse mailbox, the origin AS and the
  // AS name are absent.
  constexpr const char* kColumnsBefore =
      "first INTEGER NOT NULL, last INTEGER NOT NULL, range_start TEXT NOT NULL, "
      "range_end TEXT NOT NULL, organization_jp TEXT NOT NULL, organization_en TEXT NOT NULL, "
      "country_code TEXT NOT NULL, country TEXT NOT NULL, whois_server TEXT NOT NULL, "
      "whois_logs TEXT NOT NULL, answered_at INTEGER NOT NULL";
  const std::string before =
      std::string("PRAGMA application_id = 1098015820; PRAGMA user_version = 2; "
                  "CREATE TABLE ranges(id INTEGER PRIMARY KEY, servers TEXT NOT NULL, "
                  "level INTEGER NOT NULL, address TEXT NOT NULL, ") +
      kColumnsBefore +
      ", UNIQUE(servers, first, last));"
      "CREATE INDEX ranges_by_level ON ranges(servers, level, first, last);"
      "CREATE TABLE exact(servers TEXT NOT NULL, address TEXT NOT NULL, status TEXT NOT NULL, " +
      kColumnsBefore +
      ", PRIMARY KEY(servers, address));"
      "INSERT INTO ranges VALUES(1, '', 8, '10.0.0.1', 167772160, 167772415, '10.0.0.0', "
      "'10.0.0.255', 'o', 'o', 'JP', 'j', 'w', '', " +
      std::to_string(kNow) + ");";
  MakeSqliteFile(path, before.c_str());
  AnswerCache cache(path);
  EXPECT_EQ(RangeFound(cache, "10.0.0.1"), "none");

  CachedAnswer range = Answer("10.0.0.1", "10.0.0.0", "10.0.0.255");
  range.abuse_email = "abuse@example.net";
  range.origin_as = "AS64500 AS64501";
  // An AS number is no address and has no range, so this "OK" answer goes to the exact table,
  // while the one above goes to the table of ranges.
  CachedAnswer system = Miss("AS64500", "OK");
  system.organization_en = "Example Networks";
  system.as_name = "EXAMPLE-AS";
  system.abuse_email = "noc@example.net";
  cache.Store(range);
  cache.Store(system);
  // A new object on the same path, so that the texts must come from the file and not from the
  // object that stored them.
  const auto found = AnswerCache(path).Find("10.0.0.7", kWeek, kNow);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->abuse_email, "abuse@example.net");
  EXPECT_EQ(found->origin_as, "AS64500 AS64501");
  const auto kept = AnswerCache(path).Find("AS64500", kWeek, kNow);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->as_name, "EXAMPLE-AS");
  EXPECT_EQ(kept->abuse_email, "noc@example.net");
  EXPECT_EQ(kept->organization_en, "Example Networks");
}

TEST_F(AnswerCacheTest, RangesOfTheTwoFamiliesShareTheFileButNeverAnswerForOneAnother) {
  // A file that was opened and never stored to. Its schema is compared further down with that of
  // the file in use.
  const std::string before = (dir.path() / "before.sqlite").string();
  { AnswerCache made(before); }
  AnswerCache cache(path);
  // The same numbers in both families: the whole IPv4 space and ::/96.
  cache.Store(Answer("10.0.0.1", "0.0.0.0", "255.255.255.255", kNow - 10));
  cache.Store(Answer("::a00:1", "::", "::ffff:ffff", kNow - 5));
  cache.Store(Answer("10.1.0.1", "10.1.0.0", "10.1.0.255", kNow - 10));
  cache.Store(Answer("::a01:1", "::a01:0", "::a01:ff", kNow - 5));
  // Stored again, each overrules the smaller ranges of its own family only.
  cache.Store(Answer("10.1.0.1", "10.0.0.0", "10.255.255.255", kNow));
  EXPECT_EQ(RangeFound(cache, "10.1.0.7"), "10.0.0.0-10.255.255.255");
  EXPECT_EQ(RangeFound(cache, "::a01:7"), "::a01:0-::a01:ff");
  cache.Store(Answer("::a01:1", "::", "::ffff:ffff", kNow));
  EXPECT_EQ(RangeFound(cache, "::a01:7"), "::-::ffff:ffff");
  EXPECT_EQ(RangeFound(cache, "10.1.0.7"), "10.0.0.0-10.255.255.255");
  EXPECT_EQ(RangeFound(cache, "11.0.0.1"), "0.0.0.0-255.255.255.255");
  EXPECT_EQ(RangeFound(cache, "::b00:1"), "::-::ffff:ffff");
  // ::1:0:0 is 2^32, one past the last address of ::-::ffff:ffff.
  EXPECT_EQ(RangeFound(cache, "::1:0:0"), "none");

  // Reads the file through SQLite directly, beside the cache, and returns the first column of each
  // row on its own line. The column must not be NULL, since its text is appended as it is.
  const auto read = [](const std::string& file, const char* sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK);
    std::string rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      rows += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      rows += "\n";
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
  };
  // The coalesce is needed because SQLite keeps no SQL for the indexes it makes itself, and
  // joining a NULL would turn the whole row into NULL.
  constexpr const char* kSchema =
      "SELECT type || ' ' || name || ' ' || coalesce(sql, '') FROM sqlite_master ORDER BY name";
  EXPECT_EQ(read(path, kSchema), read(before, kSchema));
  EXPECT_EQ(read(path, "PRAGMA user_version"), "3\n");
  // IPv4 ends stay INTEGERs; IPv6 ends are their 16 bytes.
  EXPECT_EQ(read(path, "SELECT typeof(first) || ' ' || typeof(last) || ' ' || length(first) "
                       "|| ' ' || level FROM ranges ORDER BY first"),
            "integer integer 1 32\ninteger integer 9 24\nblob blob 16 32\n");
}

TEST_F(AnswerCacheTest, AFileDamagedWhileInUseIsReported) {
  {
    AnswerCache cache(path);
    std::vector<CachedAnswer> many;
    for (std::uint32_t i = 0; i < 2000; ++i) {
      const std::string at = Dotted(0x0B000000u + i * 256);
      many.push_back(Answer(at, at, Dotted(0x0B000000u + i * 256 + 255)));
    }
    cache.Store(many);
  }
  // Garbage over every page but the first: the header still reads, the
  // tables and indexes do not.
  const auto size = std::filesystem::file_size(path);
  // Also keeps the subtraction below from wrapping round on a file shorter than one page.
  ASSERT_GT(size, 40000u);
  WriteBytes(path, std::string(size - 4096, '\x5a'), 4096);
  // The damage may show on opening, in a search or in the store, and the test accepts any of them.
  // A single search might touch no broken page, so it tries several spread over the ranges and
  // then a write.
  try {
    AnswerCache cache(path);
    for (std::uint32_t i = 0; i < 2000; i += 97) {
      cache.Find(Dotted(0x0B000000u + i * 256 + 1), kWeek, kNow);
    }
    cache.Store(Answer("11.0.0.1", "11.0.0.0", "11.0.0.255"));
    ADD_FAILURE() << "the damage went unnoticed";
  } catch (const CacheError& e) {
    EXPECT_EQ(e.kind(), CacheError::Kind::kDamaged) << e.what();
  }
}

// Rows another program (or a broken clock) wrote: a time before 1970 or
// more than a day ahead, or a value longer than any kept, answers nothing,
// and is not even read.
TEST_F(AnswerCacheTest, CraftedRowsAnswerNothing) {
  // Three mebibytes of text as an SQL literal, with its quotes.
  const std::string huge = "'" + std::string(3 << 20, 'x') + "'";
  const struct {
    const char* name;
    std::string set;  // an UPDATE's SET clause for both tables
    bool found;
  } kCases[] = {
      {"earliest time", "answered_at = -9223372036854775808", false},
      {"latest time", "answered_at = 9223372036854775807", false},
      {"before 1970", "answered_at = -1", false},
      {"two days ahead", "answered_at = " + std::to_string(kNow + 2 * 86400), false},
      {"an hour ahead", "answered_at = " + std::to_string(kNow + 3600), true},
      {"huge transcript", "whois_logs = " + huge, false},
      {"huge organisation", "organization_en = " + huge, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string file = (dir.path() / (std::string(c.name) + ".sqlite")).string();
    {
      AnswerCache cache(file);
      cache.Store({Answer("192.0.2.7", "192.0.2.0", "192.0.2.255"), Miss("10.1.1.1", "NotFound")});
    }
    const std::string sql = "UPDATE ranges SET " + c.set + "; UPDATE exact SET " + c.set + ";";
    // Changes the finished file through a plain connection, after the cache object above has been
    // closed.
    MakeSqliteFile(file, sql.c_str());
    const auto start = std::chrono::steady_clock::now();
    AnswerCache cache(file);
    // Asks twice, so that meeting the row once must not change what the next search says.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(cache.Find("192.0.2.9", kWeek, kNow).has_value(), c.found);
      EXPECT_EQ(cache.Find("10.1.1.1", kWeek, kNow).has_value(), c.found);
    }
    // Generous for four searches. It is there to catch one that loops or labours over the crafted
    // values.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // A new answer takes the crafted row's place.
    cache.Store(Answer("192.0.2.7", "192.0.2.0", "192.0.2.255"));
    EXPECT_EQ(RangeFound(cache, "192.0.2.9"), "192.0.2.0-192.0.2.255");
  }
}

TEST_F(AnswerCacheTest, AnAgePastWhat64BitsHoldIsNotYoung) {
  AnswerCache cache(path);
  cache.Store(Answer("192.0.2.7", "192.0.2.0", "192.0.2.255", 0));
  // The answer dates from 1970, so its age equals kNow. With the longest limit there is it still
  // counts, which shows that the limit itself does not overflow.
  EXPECT_EQ(RangeFound(cache, "192.0.2.9", std::chrono::seconds::max(), kNow),
            "192.0.2.0-192.0.2.255");
  // The two ends of the clock: here the answer lies impossibly far ahead, and in the next line it
  // is impossibly old.
  EXPECT_EQ(RangeFound(cache, "192.0.2.9", kWeek, INT64_MIN), "none");
  EXPECT_EQ(RangeFound(cache, "192.0.2.9", kWeek, INT64_MAX), "none");
}

// A file of ours with one object more (or one changed) is refused as it
// is: a trigger would run at every store, a view or table is none of ours.
TEST_F(AnswerCacheTest, AnObjectTheCacheDoesNotMakeIsRefused) {
  // The last case keeps the index's name and changes just its columns, so comparing names is not
  // enough. The trigger would add a row of its own after an insert into ranges.
  const char* kCases[][2] = {
      {"trigger",
       "CREATE TRIGGER again AFTER INSERT ON ranges BEGIN "
       "INSERT INTO ranges SELECT id + 1, servers, level, address, first + 1, last, range_start, "
       "range_end, organization_jp, organization_en, country_code, country, whois_server, "
       "whois_logs, answered_at FROM ranges WHERE id = NEW.id; END;"},
      {"view", "CREATE VIEW everything AS SELECT * FROM ranges, exact;"},
      {"table", "CREATE TABLE notes(body TEXT);"},
      {"index", "CREATE INDEX by_country ON exact(country);"},
      {"changed index",
       "DROP INDEX ranges_by_level; CREATE INDEX ranges_by_level ON ranges(servers, level);"},
  };
  for (const auto& [name, sql] : kCases) {
    SCOPED_TRACE(name);
    const std::string file = (dir.path() / (std::string(name) + ".sqlite")).string();
    { AnswerCache made(file); }
    MakeSqliteFile(file, sql);
    // Taken after the change, to show below that refusing the file leaves its size alone.
    const auto bytes = std::filesystem::file_size(file);
    try {
      AnswerCache cache(file);
      cache.Store(Answer("192.0.2.7", "192.0.2.0", "192.0.2.255"));
      ADD_FAILURE() << "opened";
    } catch (const CacheError& e) {
      EXPECT_EQ(e.kind(), CacheError::Kind::kForeign);
      EXPECT_THAT(e.what(), HasSubstr(file + " holds other tables, indexes, triggers or views"));
    }
    EXPECT_EQ(std::filesystem::file_size(file), bytes);
  }
}

// The rows read from the schema's text are the ones SQLite writes for it.
TEST(CacheSchemaTest, TheTextsObjectsAreTheOnesSqliteMakes) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  // Runs the schema's text in a database in memory, so that SQLite itself says which objects come
  // of it.
  ASSERT_EQ(sqlite3_exec(db, detail::SchemaText(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt* read = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_master", -1,
                               &read, nullptr),
            SQLITE_OK);
  std::vector<detail::SchemaObject> rows;
  const auto text = [&](int column) {
    const auto* bytes = sqlite3_column_text(read, column);
    // A NULL column gives a null pointer, from which no std::string may be built.
    return bytes == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(bytes));
  };
  std::size_t with_sql = 0;
  while (sqlite3_step(read) == SQLITE_ROW) {
    // The indexes SQLite makes for a UNIQUE or PRIMARY KEY have no SQL of their own. They belong
    // to the schema all the same, so the flag is handed on instead of the row being skipped.
    const bool without_sql = sqlite3_column_type(read, 3) == SQLITE_NULL;
    rows.push_back({text(0), text(1), text(2), text(3), without_sql});
    with_sql += without_sql ? 0 : 1;
  }
  sqlite3_finalize(read);
  sqlite3_close(db);
  // The list read from the text holds just the objects written out in it, so the automatic indexes
  // are left out of the count.
  EXPECT_EQ(with_sql, detail::ObjectsOfSchemaText().size());
  EXPECT_GE(detail::ObjectsOfSchemaText().size(), 3U);
  EXPECT_TRUE(detail::IsOurSchema(rows));
  rows.push_back({"trigger", "t", "ranges", "CREATE TRIGGER t ...", false});
  EXPECT_FALSE(detail::IsOurSchema(rows));
  rows.pop_back();
  // An automatic index is accepted for the cache's own tables, not for any table: this one belongs
  // to `notes`, which the schema does not have.
  rows.push_back({"index", "sqlite_autoindex_notes_1", "notes", "", true});
  EXPECT_FALSE(detail::IsOurSchema(rows));
  rows.pop_back();
  // A missing object is as wrong as one too many.
  rows.erase(rows.begin());
  EXPECT_FALSE(detail::IsOurSchema(rows));
}

TEST_F(AnswerCacheTest, ALinkInTheFilesPlaceIsNotFollowed) {
  const std::filesystem::path mine = dir.path() / "notes.txt";
  { std::ofstream touch(mine); }
  const struct {
    const char* name;
    // The dangling link matters because opening it with leave to create would make the file it
    // points to. Both targets are checked after the loop: one must still be empty, the other must
    // still not exist.
    std::filesystem::path target;
  } kCases[] = {{"to a file of the user's", mine}, {"dangling", dir.path() / "made.sqlite"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path link = dir.path() / (std::string(c.name) + ".sqlite");
    std::filesystem::create_symlink(c.target, link);
    try {
      AnswerCache cache(link.string());
      ADD_FAILURE() << "opened";
    } catch (const CacheError& e) {
      EXPECT_EQ(e.kind(), CacheError::Kind::kUnavailable);
      EXPECT_EQ(std::string(e.what()),
                "cache file " + link.string() + ": a symbolic link, which is not followed");
    }
  }
  EXPECT_EQ(std::filesystem::file_size(mine), 0U);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "made.sqlite"));
}

TEST_F(AnswerCacheTest, NoStatementRunsPastItsTimeBound) {
  { AnswerCache made(path); }
  // The second argument is the time bound in milliseconds, short here so that the test is quick.
  detail::SqliteDb db(path, 100);
  const auto start = std::chrono::steady_clock::now();
  try {
    // The recursion has no end condition and count(*) must see its last row, so the statement can
    // end only by being stopped.
    db.Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
               "SELECT count(*) FROM n;");
    ADD_FAILURE() << "an endless statement ended";
  } catch (const CacheError& e) {
    EXPECT_THAT(e.what(), HasSubstr("a statement ran longer than 100 ms"));
  }
  // Far above the 100 ms, to leave room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(AnswerCacheTest, DroppingTheAnswersOfServersLeavesOthersTheirs) {
  AnswerCache cache(path);
  CachedAnswer theirs = Answer("192.0.2.7", "192.0.2.0", "192.0.2.255");
  // The same address and range under another servers key is a separate answer and neither replaces
  // the first nor is replaced by it.
  theirs.servers = "jpnic=127.0.0.9:43";
  cache.Store({Answer("192.0.2.7", "192.0.2.0", "192.0.2.255"), Miss("10.1.1.1", "NotFound"),
               theirs});
  // The count takes in both tables, one range and one miss. Dropping again finds nothing and gives
  // 0.
  EXPECT_EQ(cache.DropServers(""), 2U);
  EXPECT_EQ(RangeFound(cache, "192.0.2.9"), "none");
  EXPECT_FALSE(cache.Find("10.1.1.1", kWeek, kNow));
  EXPECT_TRUE(cache.Find("192.0.2.9", theirs.servers, kWeek, kNow));
  EXPECT_EQ(cache.DropServers(""), 0U);
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // A null value removes the variable, which differs from setting it to an empty text. The
  // environment belongs to the whole process, so this is for tests that run no other threads
  // meanwhile.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string at once, because the pointer from getenv may no longer hold after
    // setenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Puts back the earlier value, or removes the variable if there was none. Objects for the same
  // name must therefore end in the reverse order of their making, as nested scopes do.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

mode_t ModeOf(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  // Keeps the nine permission bits and drops the file type, so a folder and a file compare alike
  // with plain octal modes.
  return st.st_mode & 0777;
}

// How carefully a commit reaches the disk is a setting of each connection,
// not of the file: every connection the cache opens asks for NORMAL, so a
// run keeps its answers without a flush each (WAL keeps the file whole
// through a crash; only the last answers may be lost).
TEST_F(AnswerCacheTest, EveryConnectionCommitsWithoutWaitingForAFlush) {
  {
    AnswerCache cache(path);
    cache.Store(Answer("192.0.2.7", "192.0.2.0", "192.0.2.255"));
  }
  detail::SqliteDb connection(path);
  // A plain connection starts with SQLite's own defaults, so the settings are made through the
  // function under test before they are read back.
  detail::ConfigureConnection(connection);
  detail::SqliteStatement synchronous(connection, "PRAGMA synchronous");
  ASSERT_TRUE(synchronous.Step());
  EXPECT_EQ(synchronous.Integer(0), 1);  // NORMAL
  // Unlike the synchronous setting, WAL mode is recorded in the file itself.
  detail::SqliteStatement journal(connection, "PRAGMA journal_mode");
  ASSERT_TRUE(journal.Step());
  EXPECT_EQ(journal.Text(0), "wal");
}

TEST_F(AnswerCacheTest, RunsAfterRunsKeepTheLogShortAndEveryAnswer) {
  // Each run leaves its answer in the log; the log is copied into the file
  // and emptied before it grows long, however many runs there are.
  constexpr int kRuns = 120;
  std::uintmax_t longest = 0;
  for (int run = 0; run < kRuns; ++run) {
    {
      AnswerCache cache(path);
      const std::string net = "10." + std::to_string(run) + ".0.";
      cache.Store(Answer(net + "1", net + "0", net + "255"));
    }
    std::error_code ignored;
    // Measured after the cache has been closed. If there were no log, file_size would report the
    // largest number there is and the bound below would fail, so the log has to be there between
    // runs.
    longest = std::max<std::uintmax_t>(longest, std::filesystem::file_size(path + "-wal", ignored));
  }
  // A page in the log takes 4096 bytes and a frame header of 24. The bound allows twice the pages
  // meant to be kept, as a run may add some before the log is emptied.
  EXPECT_LT(longest, std::uintmax_t{2 * detail::kLogPagesKept} * (4096 + 24));
  AnswerCache cache(path);
  for (int run = 0; run < kRuns; ++run) {
    EXPECT_EQ(RangeFound(cache, "10." + std::to_string(run) + ".0.9"),
              "10." + std::to_string(run) + ".0.0-10." + std::to_string(run) + ".0.255");
  }
}

TEST_F(AnswerCacheTest, TheDefaultFileAndItsFolderAreTheUsersOnly) {
  const std::string xdg = (dir.path() / "xdg").string();
  const std::string home = (dir.path() / "home").string();
  std::filesystem::create_directory(home);
  // HOME points into the test's folder until the end of the test, so the default path never leads
  // to the real user's cache.
  ScopedEnv home_env("HOME", home.c_str());
  {
    ScopedEnv xdg_env("XDG_CACHE_HOME", xdg.c_str());
    EXPECT_EQ(AnswerCache::DefaultPath(), xdg + "/ardelink/answers.sqlite");
  }
  // An unset, empty or relative XDG_CACHE_HOME counts as none, and the path falls back to .cache
  // under HOME.
  for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/cache"}) {
    ScopedEnv xdg_env("XDG_CACHE_HOME", ignored);
    EXPECT_EQ(AnswerCache::DefaultPath(), home + "/.cache/ardelink/answers.sqlite");
  }
  ScopedEnv xdg_env("XDG_CACHE_HOME", nullptr);
  {
    AnswerCache cache(AnswerCache::DefaultPath());
    cache.Store(Answer("10.0.0.1", "10.0.0.0", "10.0.0.255"));
    EXPECT_EQ(RangeFound(cache, "10.0.0.2"), "10.0.0.0-10.0.0.255");
  }
  // Neither .cache nor the folder in it existed before, so these are the modes the cache gave
  // them.
  EXPECT_EQ(ModeOf(home + "/.cache"), 0700u);
  EXPECT_EQ(ModeOf(home + "/.cache/ardelink"), 0700u);
  EXPECT_EQ(ModeOf(home + "/.cache/ardelink/answers.sqlite"), 0600u);
}

// Many threads on one object and on objects of their own, all writing at
// once: every answer is kept.
TEST_F(AnswerCacheTest, ThreadsWritingAtOnceLoseNothing) {
  constexpr int kThreads = 8;
  constexpr int kEach = 60;
  AnswerCache shared(path);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, since the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      std::optional<AnswerCache> own;
      // Odd threads open an object of their own and even ones use the shared one, so locking
      // within an object and between connections is tested at once.
      if (t % 2 == 1) own.emplace(path);
      AnswerCache& cache = own ? *own : shared;
      for (int i = 0; i < kEach; ++i) {
        // t * kEach + i is different for each store, from 0 to 479, so the /24s do not overlap and
        // a missing one can only be a lost write.
        const std::uint32_t first = 0x0C000000u + static_cast<std::uint32_t>(t * kEach + i) * 256;
        cache.Store(Answer(Dotted(first + 1), Dotted(first), Dotted(first + 255)));
        cache.Find(Dotted(first + 2), kWeek, kNow);
      }
    });
  }
  for (auto& th : threads) th.join();
  // Looks through the shared object for all the answers, those written by the other objects
  // included.
  for (int n = 0; n < kThreads * kEach; ++n) {
    const std::uint32_t first = 0x0C000000u + static_cast<std::uint32_t>(n) * 256;
    EXPECT_EQ(RangeFound(shared, Dotted(first + 9)), Dotted(first) + "-" + Dotted(first + 255));
  }
}

// Runs that start together on a file nobody has made yet: one makes the
// schema, the others find it, and none takes the half-made file for a
// foreign one.
TEST_F(AnswerCacheTest, ManyOpeningAFreshFileAtOnceAllSucceed) {
  // The race is over once a file has its schema, so every round takes a new name.
  for (int round = 0; round < 20; ++round) {
    const std::string fresh = (dir.path() / ("fresh" + std::to_string(round))).string();
    std::atomic<int> ready{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
      threads.emplace_back([&] {
        // Each thread reports itself and waits until all six have, so that they open the file as
        // nearly together as possible. The number waited for must match the number of threads, or
        // the round never ends.
        ++ready;
        while (ready < 6) std::this_thread::yield();
        try {
          AnswerCache cache(fresh);
        } catch (const CacheError& e) {
          ADD_FAILURE() << e.what();
          ++failed;
        }
      });
    }
    for (auto& th : threads) th.join();
    ASSERT_EQ(failed, 0) << "round " << round;
  }
}

TEST_F(AnswerCacheTest, ProcessesWritingAtOnceLoseNothing) {
  constexpr int kProcesses = 3;
  constexpr int kEach = 150;
  { AnswerCache create(path); }
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // The cache that made the file is closed by now: an SQLite connection must not be carried over
    // a fork. Each child opens its own.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A child must not leave this block by an exception or a return, or it would go on running
      // the test as a second parent. All failures become an exit code, and _exit skips the cleanup
      // that belongs to the parent.
      int failed = 0;
      try {
        AnswerCache cache(path);
        for (int i = 0; i < kEach; ++i) {
          const std::uint32_t first =
              0x0D000000u + static_cast<std::uint32_t>(p * kEach + i) * 256;
          cache.Store(Answer(Dotted(first + 1), Dotted(first), Dotted(first + 255)));
        }
      } catch (...) {
        failed = 1;
      }
      _exit(failed);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit code, so the way it ended is checked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  AnswerCache cache(path);
  for (int n = 0; n < kProcesses * kEach; ++n) {
    const std::uint32_t first = 0x0D000000u + static_cast<std::uint32_t>(n) * 256;
    EXPECT_EQ(RangeFound(cache, Dotted(first + 9)), Dotted(first) + "-" + Dotted(first + 255));
  }
}

}  // namespace
}  // namespace ardelink
