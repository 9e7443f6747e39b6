// Looking after the answer cache: what Stats counts, which answers a filter
// takes for List and Prune, how pruning and clearing make the file small,
// and how the file prunes itself when it opens.

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ardelink/address.h"
#include "ardelink/answer_cache.h"
#include "ardelink/settings.h"
#include "cache/cache_schema.h"
#include "cache/sqlite_db.h"
#include "support/work_dir.h"

namespace ardelink {
namespace {

using testing::WorkDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAreArray;

// Fills a cache file with answers of known age and checks what the care functions count, list and
// delete. Answer and Miss build the entries with ages measured back from kNow, and the same kNow
// is handed to List and Prune, so the results do not depend on how long a test runs. Each test
// works on its own file. Where the stored rows themselves matter, Scalar reads or changes them
// over a separate SQLite connection.
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;
// Taken once for the whole run, so that times such as stats.oldest can be compared exactly and not
// within a margin.
const std::int64_t kNow = AnswerCache::Now();

// The servers field is left at its default, which stands for the default servers; a test that
// needs others sets it afterwards.
CachedAnswer Answer(const std::string& address, const std::string& first, const std::string& last,
                    std::int64_t age, const std::string& server = "whois.ripe.net") {
  CachedAnswer a;
  a.address = address;
  a.status = "OK";
  a.range_start = first;
  a.range_end = last;
  a.organization_jp = a.organization_en = "Org " + first;
  a.country_code = "NL";
  a.country = "オランダ (NL)";
  a.whois_server = server;
  // The long transcript gives each answer some weight, so that deleting many of them shows in the
  // size of the file.
  a.whois_logs = std::string(2000, 'x');
  a.answered_at = kNow - age;
  return a;
}

// A miss has no range and no whois server, so it adds nothing to the networks counted and comes
// under the empty registry name.
CachedAnswer Miss(const std::string& address, const std::string& status, std::int64_t age) {
  CachedAnswer a;
  a.address = address;
  a.status = status;
  a.answered_at = kNow - age;
  return a;
}

std::vector<std::string> Addresses(const std::vector<CachedAnswer>& answers) {
  std::vector<std::string> addresses;
  for (const CachedAnswer& a : answers) addresses.push_back(a.address);
  return addresses;
}

// Gives the first column of the first row, or -1 when the statement yields no row, as an UPDATE
// does. Such a statement is still carried out, so this also serves to change the file.
std::int64_t Scalar(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sql;
  std::int64_t value = -1;
  const int step = sqlite3_step(statement);
  if (step == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
  EXPECT_TRUE(step == SQLITE_ROW || step == SQLITE_DONE) << sql;
  // The statement has to go first: sqlite3_close refuses to close a connection that still has one
  // open.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

class AnswerCacheCareTest : public ::testing::Test {
 protected:
  // Two ranges of the default servers, the same range asked of other
  // servers, a NotFound, a failure and an IPv6 range, of different ages.
  void StoreMixed(AnswerCache& cache) {
    Settings other;
    other.server(Registry::kRipe).host = "127.0.0.6";
    CachedAnswer elsewhere = Answer("10.0.0.9", "10.0.0.0", "10.0.0.255", 3 * kHour, "127.0.0.6");
    elsewhere.servers = AnswerCache::ServersKey(other);
    cache.Store({Answer("10.0.0.1", "10.0.0.0", "10.0.0.255", 2 * kHour),
                 Answer("192.0.2.7", "192.0.2.0", "192.0.2.127", 10, "whois.arin.net"),
                 elsewhere, Miss("198.51.100.1", "NotFound", 30),
                 Miss("203.0.113.5", "connect:timed out", 5 * kHour),
                 Answer("2001:db8::5", "2001:db8::", "2001:db8::ffff", 2 * kDay)});
  }

  // Declared before path, because members are initialized in order and path is made from it.
  WorkDir dir;
  std::string path = (dir.path() / "answers.sqlite").string();
};

TEST_F(AnswerCacheCareTest, StatsCountWhatIsKept) {
  AnswerCache cache(path);
  EXPECT_EQ(cache.Stats().answers, 0U);
  StoreMixed(cache);
  const CacheStats stats = cache.Stats();
  EXPECT_EQ(stats.answers, 6U);
  EXPECT_EQ(stats.networks, 3U);  // 10.0.0.0/24 counts once for both servers
  EXPECT_EQ(stats.oldest, kNow - 2 * kDay);
  EXPECT_EQ(stats.newest, kNow - 10);
  // Statuses are kept as their exact texts, and the order is that of bytes, so capitals come
  // before "connect".
  EXPECT_THAT(stats.by_status,
              ElementsAre(Pair("NotFound", 1U), Pair("OK", 4U), Pair("connect:timed out", 1U)));
  // Named by the servers each answer was asked of; 127.0.0.6 was RIPE's.
  EXPECT_THAT(stats.by_registry, ElementsAre(Pair("", 2U), Pair("arin", 1U), Pair("ripe", 3U)));
  // The cache is still open here, so recent writes may sit in the write-ahead log next to the main
  // file; the size has to cover both.
  EXPECT_EQ(stats.file_bytes, static_cast<std::int64_t>(std::filesystem::file_size(path) +
                                                        std::filesystem::file_size(path + "-wal")));
}

// With one host for every registry the host no longer tells which of them answered, so the count
// goes under the host itself and not under a registry picked at random.
TEST_F(AnswerCacheCareTest, AServerOfSeveralRegistriesIsCountedByItsHost) {
  Settings shared;
  for (std::size_t i = 0; i < kRegistryCount; ++i) shared.servers[i].host = "127.0.0.1";
  CachedAnswer answer = Answer("10.0.0.1", "10.0.0.0", "10.0.0.255", 0, "127.0.0.1");
  answer.servers = AnswerCache::ServersKey(shared);
  AnswerCache cache(path);
  cache.Store(answer);
  EXPECT_THAT(cache.Stats().by_registry, ElementsAre(Pair("127.0.0.1", 1U)));
}

TEST_F(AnswerCacheCareTest, AFilterTakesTheAnswersThatMeetEveryCondition) {
  AnswerCache cache(path);
  StoreMixed(cache);
  struct Case {
    const char* name;
    CacheFilter filter;
    std::vector<std::string> taken;
  };
  const auto range = [](const char* first, const char* last) {
    return AddressRange::Parse(first, last);
  };
  const std::vector<Case> cases = {
      {"every answer", {},
       {"2001:db8::5", "203.0.113.5", "10.0.0.9", "10.0.0.1", "198.51.100.1", "192.0.2.7"}},
      {"older than an hour", {.older_than = std::chrono::seconds(kHour)},
       {"2001:db8::5", "203.0.113.5", "10.0.0.9", "10.0.0.1"}},
      {"younger than a minute", {.younger_than = std::chrono::seconds(60)},
       {"198.51.100.1", "192.0.2.7"}},
      {"NotFound", {.statuses = {"NotFound"}}, {"198.51.100.1"}},
      {"failed", {.failed = true}, {"203.0.113.5"}},
      {"failed or NotFound", {.statuses = {"NotFound"}, .failed = true},
       {"203.0.113.5", "198.51.100.1"}},
      {"a server's host", {.registry = "whois.arin.net"}, {"192.0.2.7"}},
      // A name means its host among the servers that were asked.
      {"a registry's name", {.registry = "ripe"}, {"2001:db8::5", "10.0.0.9", "10.0.0.1"}},
      {"a range that overlaps kept ones", {.within = range("10.0.0.128", "192.0.2.3")},
       {"10.0.0.9", "10.0.0.1", "192.0.2.7"}},
      {"an address", {.within = range("198.51.100.1", "198.51.100.1")}, {"198.51.100.1"}},
      {"an IPv6 address", {.within = range("2001:db8::77", "2001:db8::77")}, {"2001:db8::5"}},
      {"conditions together",
       {.older_than = std::chrono::seconds(kHour), .registry = "ripe",
        .within = range("10.0.0.0", "10.255.255.255")},
       {"10.0.0.9", "10.0.0.1"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Addresses(cache.List(c.filter, kNow)), c.taken) << c.name;
  }
  // A listing leaves the transcripts out.
  for (const CachedAnswer& a : cache.List({}, kNow)) EXPECT_EQ(a.whois_logs, "") << a.address;
}

// An AS number is kept like an address but without a range. The fields are joined with single
// blanks, so an empty one shows as a doubled or trailing blank. Both answers have the same age,
// which leaves their order open, hence the unordered comparison.
TEST_F(AnswerCacheCareTest, AListingCarriesTheAbuseMailboxOriginAndAsName) {
  AnswerCache cache(path);
  CachedAnswer range = Answer("10.0.0.1", "10.0.0.0", "10.0.0.255", 0, "whois.ripe.net");
  range.abuse_email = "abuse@example.net";
  range.origin_as = "AS64500";
  CachedAnswer system = Answer("AS64500", "", "", 0, "whois.ripe.net");
  system.as_name = "EXAMPLE-AS";
  cache.Store(range);
  cache.Store(system);
  std::vector<std::string> seen;
  for (const CachedAnswer& a : cache.List({}, kNow)) {
    seen.push_back(a.address + " " + a.abuse_email + " " + a.origin_as + " " + a.as_name);
  }
  EXPECT_THAT(seen, ::testing::UnorderedElementsAre("10.0.0.1 abuse@example.net AS64500 ",
                                                    "AS64500   EXAMPLE-AS"));
}

TEST_F(AnswerCacheCareTest, PruneDropsWhatTheFilterTakesAndTheFileShrinks) {
  AnswerCache cache(path);
  StoreMixed(cache);
  std::vector<CachedAnswer> many;
  for (int i = 0; i < 2000; ++i) {
    const std::string base = "172.16." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    many.push_back(Answer(base, base, base, 2 * kHour));
  }
  cache.Store(many);
  EXPECT_EQ(cache.Prune({.statuses = {"NotFound"}, .failed = true}, kNow), 2U);
  // Six mixed answers and 2000 more make 2006; the NotFound and the failed one are gone.
  EXPECT_EQ(cache.Stats().answers, 2004U);
  EXPECT_FALSE(cache.Find("198.51.100.1", AnswerCache::kDefaultMaxAge));

  const std::int64_t before = cache.Stats().file_bytes;
  // The youngest answer is 10 seconds old, so an age of 0 takes all that are left.
  EXPECT_EQ(cache.Prune({.older_than = std::chrono::seconds(0)}, kNow), 2004U);
  const CacheStats after = cache.Stats();
  EXPECT_EQ(after.answers, 0U);
  // Deleting rows alone leaves free pages inside an SQLite file. The size must fall below a tenth,
  // so Prune has to give that space back, in the main file and in the log alike.
  EXPECT_LT(after.file_bytes * 10, before) << before << " -> " << after.file_bytes;
  EXPECT_FALSE(cache.Find("172.16.1.1", AnswerCache::kDefaultMaxAge));
}

TEST_F(AnswerCacheCareTest, ClearDropsEveryAnswerAndTheCacheGoesOnKeeping) {
  AnswerCache cache(path);
  StoreMixed(cache);
  const std::int64_t before = cache.Stats().file_bytes;
  EXPECT_EQ(cache.Clear(), 6U);
  EXPECT_EQ(cache.Stats().answers, 0U);
  EXPECT_LT(cache.Stats().file_bytes, before);
  EXPECT_FALSE(cache.Find("10.0.0.1", AnswerCache::kDefaultMaxAge));
  cache.Store(Answer("10.0.0.1", "10.0.0.0", "10.0.0.255", 0));
  AnswerCache again(path);
  EXPECT_TRUE(again.Find("10.0.0.50", AnswerCache::kDefaultMaxAge));
}

TEST_F(AnswerCacheCareTest, OpeningDropsAnswersTenMaximumAgesOldAtMostOnceADay) {
  const std::chrono::seconds max_age(kDay);
  {
    AnswerCache cache(path, max_age);
    // With a maximum age of one day the limit is ten days: the two answers of 11 days are due and
    // the one of 9 days is not.
    cache.Store({Answer("10.0.0.1", "10.0.0.0", "10.0.0.255", 11 * kDay),
                 Miss("10.9.9.9", "NotFound", 11 * kDay),
                 Answer("10.1.0.1", "10.1.0.0", "10.1.0.255", 9 * kDay)});
  }
  // It pruned itself when it was made: not again today.
  EXPECT_EQ(AnswerCache(path, max_age).Stats().answers, 3U);

  // A day later it does.
  const std::string mark_a_day_ago = "UPDATE exact SET answered_at = " +
                                     std::to_string(kNow - kDay) + " WHERE servers = ''";
  // The time of the last pruning is kept as a row of exact with empty servers. Setting it back a
  // day makes the next opening prune without waiting; -1 only says that the UPDATE returned no
  // row.
  EXPECT_EQ(Scalar(path, mark_a_day_ago.c_str()), -1);
  {
    AnswerCache cache(path, max_age);
    EXPECT_EQ(Addresses(cache.List({}, kNow)), std::vector<std::string>{"10.1.0.1"});
  }
  // With a longer maximum age, answers as old stay.
  EXPECT_EQ(Scalar(path, mark_a_day_ago.c_str()), -1);
  {
    // Thirty days put the limit at 300, so the 11-day-old answer stored here is far from due.
    AnswerCache cache(path, std::chrono::seconds(30 * kDay));
    cache.Store(Answer("10.0.0.1", "10.0.0.0", "10.0.0.255", 11 * kDay));
  }
  // The opening above pruned and renewed the mark, so it has to be set back again for the next one
  // to prune at all.
  EXPECT_EQ(Scalar(path, mark_a_day_ago.c_str()), -1);
  EXPECT_EQ(AnswerCache(path, std::chrono::seconds(30 * kDay)).Stats().answers, 2U);
}

TEST_F(AnswerCacheCareTest, TheFileStaysOneEveryVersionReads) {
  { AnswerCache cache(path); }
  // The cache has to be made first: SQLite creates a missing file on opening, and a fresh one
  // would report version 0.
  EXPECT_EQ(Scalar(path, "PRAGMA user_version"), 3);
  EXPECT_EQ(Scalar(path, "SELECT count(*) FROM exact WHERE servers = '' AND address = ''"), 1);
  {
    detail::SqliteDb db(path);
    detail::PrepareSchema(db);  // throws for a file this version does not read
  }
  // The mark is no answer: not counted, not listed, found for no address.
  AnswerCache cache(path);
  EXPECT_EQ(cache.Stats().answers, 0U);
  EXPECT_THAT(cache.List({}, kNow), IsEmpty());
  EXPECT_FALSE(cache.Find("", AnswerCache::kDefaultMaxAge));
  // Clear returns the number of answers dropped, so the mark must not show up in it.
  EXPECT_EQ(cache.Clear(), 0U);
}

}  // namespace
}  // namespace ardelink
