// The lookup service every host uses: the address rule, the cache tied to
// the servers asked, the run's view of a kept answer, the keep rule and the
// ordered batch.
#include "ardelink/lookups.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/registry_servers.h"
#include "support/test_data.h"
#include "support/work_dir.h"

namespace ardelink::testing {
namespace {

constexpr const char* kRipeReply = "real/ripe/ipwhois-62.239.237.1-bt-inetnum-route.txt";

class LookupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RIPE answers 62.239.237.0 - 62.239.237.255 whatever it is asked.
    servers_.Answer(Registry::kRipe, Reply::Send(ReadTestData(kRipeReply)));
  }

  // Builds a new configuration on each call, always for the fixture's own servers. With the cache
  // on, every configuration shares the one cache_, so a second Lookups object can find what the
  // first one kept.
  LookupConfig Config(bool with_cache) {
    LookupConfig config;
    config.settings = servers_.MakeSettings();
    if (with_cache) config.cache = cache_;
    return config;
  }

  // Taken before and after a lookup, this count shows whether the lookup went to the servers or
  // was answered from the cache.
  std::size_t Exchanges() const { return servers_.Exchanges().size(); }

  // Declared before cache_ on purpose: the directory must exist when the cache opens its file
  // there, and members are destroyed in reverse order, so the fixture lets go of the cache before
  // the directory.
  WorkDir dir_;
  RegistryServers servers_;
  std::shared_ptr<AnswerCache> cache_ =
      std::make_shared<AnswerCache>((dir_.path() / "answers.sqlite").string());
};

TEST_F(LookupsTest, AZeroPaddedAddressIsAskedAndCheckedInItsCanonicalForm) {
  Lookups lookups(Config(false));
  const Record padded = lookups.LookUp("010.0.0.1");
  // RIPE's range does not hold 10.0.0.1: no answer, whatever the text looked like.
  EXPECT_EQ(padded.status, LookupStatus::kNotFound);
  // The record keeps the caller's text as given, while the query carries the canonical form that
  // the range check and the servers use.
  EXPECT_EQ(padded.address, "010.0.0.1");
  EXPECT_EQ(padded.query, "10.0.0.1");
  EXPECT_EQ(RangeText(padded), "");
  for (const auto& exchange : servers_.Exchanges()) {
    EXPECT_EQ(exchange.query, ChainQuery(exchange.registry, "10.0.0.1"));
  }

  // Blanks around the address are allowed and leading zeros are decimal: 062 reads as 62 and 007
  // as 7, which puts the address inside RIPE's range.
  const Record held = lookups.LookUp(" 062.239.237.007 ");
  EXPECT_EQ(held.status, LookupStatus::kOk);
  EXPECT_EQ(held.address, " 062.239.237.007 ");
  EXPECT_EQ(RangeText(held), "62.239.237.0 \uFF5E 62.239.237.255");

  // 256 is one more than an IPv4 part can hold, so the text is refused as an address.
  const Record invalid = lookups.LookUp("62.239.237.256");
  EXPECT_EQ(invalid.status, LookupStatus::kInvalidAddress);
  EXPECT_EQ(StatusText(invalid), "Invalid Address");
}

TEST_F(LookupsTest, AKeptRangeAnswersAZeroPaddedAddressOfIt) {
  Lookups(Config(true)).LookUp("62.239.237.1");
  const std::size_t asked = Exchanges();
  // A new Lookups object and a different address of the kept range: the hit can come only through
  // the shared cache, and by range rather than by the exact address.
  const Record again = Lookups(Config(true)).LookUp("062.239.237.7");
  EXPECT_EQ(Exchanges(), asked);
  EXPECT_TRUE(again.cached);
  EXPECT_EQ(again.status, LookupStatus::kOk);
  EXPECT_EQ(again.address, "062.239.237.7");
}

TEST_F(LookupsTest, AKeptAnswerServesOnlyTheServersThatGaveIt) {
  Lookups(Config(true)).LookUp("62.239.237.1");
  const std::size_t asked = Exchanges();

  RegistryServers others;
  LookupConfig elsewhere = Config(true);
  // Same cache and same address, but other servers. They were given no answer for it, so kNotFound
  // shows that the kept answer was passed over, and the unchanged count below shows that the first
  // servers were not asked either.
  elsewhere.settings = others.MakeSettings();
  const Record other = Lookups(std::move(elsewhere)).LookUp("62.239.237.1");
  EXPECT_FALSE(other.cached);
  EXPECT_EQ(other.status, LookupStatus::kNotFound);
  EXPECT_FALSE(others.Exchanges().empty());
  EXPECT_EQ(Exchanges(), asked);

  // The first servers still find what they gave.
  EXPECT_TRUE(Lookups(Config(true)).LookUp("62.239.237.1").cached);
}

TEST_F(LookupsTest, AKeptAnswerIsShownAsTheRunAsks) {
  LookupConfig first = Config(true);
  first.view.with_logs = true;
  const Record fresh = Lookups(std::move(first)).LookUp("62.239.237.1");
  // Without a line break in the fresh transcript, the comparison with the bars further down would
  // prove nothing.
  ASSERT_NE(fresh.whois_logs.find('\n'), std::string::npos);

  LookupConfig second = Config(true);
  second.feed = "|";
  // The view and the separator differ from those of the run that filled the cache. The kept
  // transcript has to be laid out anew for this run, equal to the fresh one with each line break
  // turned into a bar.
  second.view = {.english = true, .with_logs = true};
  const Record kept = Lookups(std::move(second)).LookUp("62.239.237.1");
  ASSERT_TRUE(kept.cached);
  EXPECT_EQ(kept.whois_logs.find('\n'), std::string::npos);
  std::string with_bars = fresh.whois_logs;
  for (char& c : with_bars) c = c == '\n' ? '|' : c;
  EXPECT_EQ(kept.whois_logs, with_bars);

  // A run that does not show the transcript carries none.
  EXPECT_EQ(Lookups(Config(true)).LookUp("62.239.237.1").whois_logs, "");
}

TEST_F(LookupsTest, ALookupThatCouldNotAskEveryRegistryIsNotKept) {
  // JPNIC refuses: the answer RIPE gave may not be the whole truth.
  servers_[Registry::kJpnic].Stop();
  LookupConfig config = Config(true);
  // The stopped server stays down for the whole test, so one attempt is enough to see it fail.
  config.settings.connection_attempts = 1;
  const Record record = Lookups(std::move(config)).LookUp("62.239.237.1");
  // The status alone does not decide what is kept: the lookup is kOk, yet the failure recorded on
  // the way makes Keepable refuse it.
  EXPECT_EQ(record.status, LookupStatus::kOk);
  EXPECT_FALSE(record.first_failure.empty());
  EXPECT_FALSE(Keepable(record));
  EXPECT_FALSE(cache_->Find("62.239.237.1", AnswerCache::ServersKey(servers_.MakeSettings()),
                            AnswerCache::kDefaultMaxAge));
}

TEST_F(LookupsTest, NoRegistryAnsweringIsUnreachableWithNothingToShow) {
  // The cast from a running index relies on the Registry values counting up from 0 without gaps.
  for (std::size_t i = 0; i < kRegistryCount; ++i) servers_[static_cast<Registry>(i)].Stop();
  LookupConfig config = Config(true);
  config.settings.connection_attempts = 1;
  const Record record = Lookups(std::move(config)).LookUp("62.239.237.1");
  EXPECT_EQ(record.status, LookupStatus::kUnreachable);
  EXPECT_EQ(StatusText(record), "Unreachable");
  EXPECT_EQ(record.whois_server, "");
  EXPECT_EQ(RangeText(record), "");
  EXPECT_FALSE(Keepable(record));
}

TEST_F(LookupsTest, ABatchHandsRecordsBackInOrderAndAsksARepeatOnce) {
  // No cache here, so the single question for the repeated address has to come from reuse within
  // the run.
  Lookups lookups(Config(false));
  LookupBatch batch(lookups, 4);
  const std::vector<std::string> addresses = {"62.239.237.1", "banana", "62.239.237.1",
                                              "062.239.237.1", "10.0.0.1"};
  // Nothing is taken out until all five addresses are in, so the batch must have room for them
  // together. "banana" is no address but still gets a record in its place.
  for (const std::string& address : addresses) {
    ASSERT_TRUE(batch.HasRoom());
    batch.Submit(address);
  }
  // Ends the input before the records are drained. The loop below also stops when a record takes
  // too long, and the comparison of the order and the check of Done would then fail.
  batch.EndInput();
  std::vector<std::string> seen;
  while (auto record = batch.Next(std::chrono::seconds(30))) seen.push_back(record->address);
  EXPECT_EQ(seen, addresses);
  EXPECT_TRUE(batch.Done());
  // Once for the repeated address (in both its texts), once for 10.0.0.1.
  std::size_t asked_for_held = 0;
  // Only RIPE's exchanges for the canonical address count, because one lookup may ask several
  // registries. The padded text would show up here as a second question if it were treated as
  // another address.
  for (const auto& exchange : servers_.Exchanges()) {
    asked_for_held += exchange.registry == Registry::kRipe &&
                      exchange.query == ChainQuery(Registry::kRipe, "62.239.237.1");
  }
  EXPECT_EQ(asked_for_held, 1U);
}

TEST(KeepRuleTest, NoRangeWiderThanARegistryHoldsIsKept) {
  const struct {
    const char* start;
    const char* end;
    bool kept;
  } kCases[] = {
      {"20.0.0.0", "20.255.255.255", true},  // a /8
      {"10.0.0.5", "11.0.0.4", true},        // as many, not on a boundary
      {"10.0.0.5", "11.0.0.5", false},
      {"20.0.0.0", "21.0.0.0", false},
      {"1.0.0.0", "255.255.255.255", false},
      {"0.0.0.0", "255.255.255.255", false},
      {"", "", true},                   // no range: kept for the address only
      {"1.0.0.0", "::1", true},         // two families make no range
      {"NET-1-0-0-0", "whatever", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.start) + " - " + c.end);
    // The width rule is checked by itself and then through Keepable, on a record where nothing but
    // the range could speak against keeping it.
    EXPECT_EQ(WithinRegistryBlock(c.start, c.end), c.kept);
    Record record;
    record.status = LookupStatus::kOk;
    record.range_start = c.start;
    record.range_end = c.end;
    EXPECT_EQ(Keepable(record), c.kept);
  }
  // This record has no range, so only the length of its text, one character over the limit, can
  // make it unfit to keep.
  Record long_name;
  long_name.status = LookupStatus::kOk;
  long_name.organization_en = std::string(kLongestKeptText + 1, 'x');
  EXPECT_FALSE(Keepable(long_name));
}

// For IPv6 the limit is the size of a /12, 2^116 addresses. 2001:db8::1 to 2011:db8:: has exactly
// that many, and moving the end on to 2011:db8::1 adds the one that is too many.
TEST(KeepRuleTest, NoIpv6RangeWiderThanASlash12IsKept) {
  const struct {
    const char* start;
    const char* end;
    bool kept;
  } kCases[] = {
      {"2000::", "200f:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},  // a /12
      {"2001:db8::1", "2011:db8::", true},                           // as many
      {"2001:db8::1", "2011:db8::1", false},
      {"2000::", "2010::", false},
      {"::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(WithinRegistryBlock(c.start, c.end), c.kept) << c.start << " - " << c.end;
  }
}

TEST_F(LookupsTest, AReplyClaimingEveryAddressIsShownButNotKept) {
  RegistryServers wide;
  std::string reply = ReadTestData(kRipeReply);
  const std::string held = "62.239.237.0 - 62.239.237.255";
  // Each search starts again from the beginning. The loop ends because the new text does not
  // contain the old one.
  for (auto at = reply.find(held); at != std::string::npos; at = reply.find(held)) {
    reply.replace(at, held.size(), "1.0.0.0 - 255.255.255.255");
  }
  wide.Answer(Registry::kRipe, Reply::Send(reply));
  LookupConfig config;
  config.settings = wide.MakeSettings();
  config.cache = cache_;
  Lookups lookups(std::move(config));
  const Record first = lookups.LookUp("62.239.237.1");
  EXPECT_EQ(first.status, LookupStatus::kOk);
  EXPECT_EQ(RangeText(first), "1.0.0.0 \uFF5E 255.255.255.255");
  EXPECT_FALSE(Keepable(first));
  const Record other = lookups.LookUp("100.64.0.1");
  EXPECT_EQ(other.status, LookupStatus::kOk);
  EXPECT_FALSE(other.cached);
  EXPECT_FALSE(cache_->Find("100.64.0.1", AnswerCache::ServersKey(wide.MakeSettings()),
                            AnswerCache::kDefaultMaxAge));
}

}  // namespace
}  // namespace ardelink::testing
