// Special-purpose addresses: the compiled table's blocks and names, and the
// lookup service that answers them itself and sends none of them.
#include "ardelink/special_purpose.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ardelink/lookups.h"
#include "support/registry_servers.h"
#include "support/test_data.h"
#include "support/work_dir.h"

namespace ardelink::testing {
namespace {

constexpr const char* kJpnicReply =
    "real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin";

struct SpecialCase {
  const char* address;
  const char* first;
  const char* last;
  const char* name;
};

// The most specific block of each, as IANA's registries name it.
constexpr SpecialCase kSpecialCases[] = {
    {"10.0.0.5", "10.0.0.0", "10.255.255.255", "Private-Use"},
    {"172.31.255.255", "172.16.0.0", "172.31.255.255", "Private-Use"},
    {"192.168.1.10", "192.168.0.0", "192.168.255.255", "Private-Use"},
    {"100.64.0.7", "100.64.0.0", "100.127.255.255", "Shared Address Space"},
    {"127.0.0.1", "127.0.0.0", "127.255.255.255", "Loopback"},
    {"169.254.1.1", "169.254.0.0", "169.254.255.255", "Link Local"},
    {"192.0.2.1", "192.0.2.0", "192.0.2.255", "Documentation (TEST-NET-1)"},
    {"198.51.100.7", "198.51.100.0", "198.51.100.255", "Documentation (TEST-NET-2)"},
    {"203.0.113.9", "203.0.113.0", "203.0.113.255", "Documentation (TEST-NET-3)"},
    {"198.18.0.1", "198.18.0.0", "198.19.255.255", "Benchmarking"},
    {"224.0.0.1", "224.0.0.0", "239.255.255.255", "Multicast"},
    {"240.0.0.1", "240.0.0.0", "255.255.255.255", "Reserved"},
    {"255.255.255.255", "255.255.255.255", "255.255.255.255", "Limited Broadcast"},
    {"0.1.2.3", "0.0.0.0", "0.255.255.255", "\"This network\""},
    {"0.0.0.0", "0.0.0.0", "0.0.0.0", "\"This host on this network\""},
    {"192.0.0.9", "192.0.0.9", "192.0.0.9", "Port Control Protocol Anycast"},
    {"192.0.0.100", "192.0.0.0", "192.0.0.255", "IETF Protocol Assignments"},
    {"192.0.0.171", "192.0.0.171", "192.0.0.171", "NAT64/DNS64 Discovery"},
    {"::ffff:10.1.2.3", "10.0.0.0", "10.255.255.255", "Private-Use"},
    {"::1", "::1", "::1", "Loopback Address"},
    {"::", "::", "::", "Unspecified Address"},
    {"fe80::1", "fe80::", "febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "Link-Local Unicast"},
    {"fc00::1", "fc00::", "fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "Unique-Local"},
    {"fd12:3456::1", "fc00::", "fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "Unique-Local"},
    {"2001:db8::1", "2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", "Documentation"},
    {"3fff::1", "3fff::", "3fff:fff:ffff:ffff:ffff:ffff:ffff:ffff", "Documentation"},
    {"64:ff9b::1", "64:ff9b::", "64:ff9b::ffff:ffff", "IPv4-IPv6 Translat."},
    {"100::1", "100::", "100::ffff:ffff:ffff:ffff", "Discard-Only Address Block"},
    {"2001::1", "2001::", "2001:0:ffff:ffff:ffff:ffff:ffff:ffff", "TEREDO"},
    {"2001:1::1", "2001:1::1", "2001:1::1", "Port Control Protocol Anycast"},
    {"2001:2::5", "2001:2::", "2001:2:0:ffff:ffff:ffff:ffff:ffff", "Benchmarking"},
    {"2001:100::1", "2001::", "2001:1ff:ffff:ffff:ffff:ffff:ffff:ffff",
     "IETF Protocol Assignments"},
    {"2002:c000:201::1", "2002::", "2002:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "6to4"},
    {"ff02::1", "ff00::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "Multicast"},
};

// Addresses registries hold, some at the edge of a block.
constexpr const char* kOrdinary[] = {
    "8.8.8.8",        "192.41.192.1",  "9.255.255.255", "11.0.0.0",  "100.63.255.255",
    "100.128.0.0",    "172.32.0.0",    "192.0.1.255",   "192.0.3.0", "198.20.0.0",
    "223.255.255.255", "192.88.99.1",  "2001:240::1",   "2a00:2380::1", "2001:db7:ffff::1",
    "2001:200::1",    "fbff::1",       "fec0::1",       "2c0f:f000::1",
};

TEST(SpecialPurposeBlock, GivesTheMostSpecificBlockAndItsRegistryName) {
  for (const SpecialCase& c : kSpecialCases) {
    SCOPED_TRACE(c.address);
    const auto special = SpecialPurposeBlock(*Address::Parse(c.address));
    ASSERT_TRUE(special.has_value());
    EXPECT_EQ(special->block.first.ToString(), c.first);
    EXPECT_EQ(special->block.last.ToString(), c.last);
    EXPECT_EQ(special->name, c.name);
  }
  for (const char* address : kOrdinary) {
    EXPECT_FALSE(SpecialPurposeBlock(*Address::Parse(address)).has_value()) << address;
  }
}

TEST(SpecialPurposeBlock, TablesCarryTheirDates) {
  const SpecialPurposeDates dates = SpecialPurposeTableDates();
  for (std::string_view date : {dates.ipv4, dates.ipv6}) {
    ASSERT_EQ(date.size(), 10U) << date;
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[7], '-');
    EXPECT_EQ(date.substr(0, 2), "20");
  }
}

class SpecialPurposeLookupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Any registry asked would answer, so an address sent shows as "OK".
    servers_.Answer(Registry::kJpnic, Reply::Send(ReadTestData(kJpnicReply)));
  }

  LookupConfig Config(bool ask_special) {
    LookupConfig config;
    config.settings = servers_.MakeSettings();
    config.settings.ask_special = ask_special;
    config.cache = cache_;
    return config;
  }

  std::size_t Connections() {
    std::size_t connections = 0;
    for (std::size_t i = 0; i < kRegistryCount; ++i) {
      connections += servers_[static_cast<Registry>(i)].ConnectionCount();
    }
    return connections;
  }

  WorkDir dir_;
  RegistryServers servers_;
  std::shared_ptr<AnswerCache> cache_ =
      std::make_shared<AnswerCache>((dir_.path() / "answers.sqlite").string());
};

TEST_F(SpecialPurposeLookupsTest, AreAnsweredWithTheirBlockSentNowhereAndNotKept) {
  Lookups lookups(Config(false));
  for (const SpecialCase& c : kSpecialCases) {
    SCOPED_TRACE(c.address);
    for (const LookupView& view : {LookupView{false, false}, LookupView{true, true}}) {
      const Record record = lookups.LookUp(c.address, view);
      EXPECT_EQ(record.status, LookupStatus::kSpecialPurpose);
      EXPECT_EQ(StatusText(record), "Special-Purpose");
      EXPECT_EQ(record.address, c.address);
      EXPECT_EQ(record.query, Address::Parse(c.address)->ToString());
      EXPECT_EQ(ShownOrganization(record, view.english), c.name);
      EXPECT_EQ(record.range_start, c.first);
      EXPECT_EQ(record.range_end, c.last);
      EXPECT_EQ(RangeText(record), std::string(c.first) + " \uFF5E " + c.last);
      EXPECT_EQ(record.country_code, "");
      EXPECT_EQ(record.country, "");
      EXPECT_EQ(record.whois_server, "");
      EXPECT_EQ(record.whois_logs, "");
      EXPECT_FALSE(record.cached);
      EXPECT_NE(record.answered_at, 0);
      EXPECT_EQ(record.exchanges_made, 0);
      EXPECT_FALSE(Keepable(record));
    }
  }
  EXPECT_EQ(Connections(), 0U);
  EXPECT_FALSE(cache_->Find("10.0.0.5", AnswerCache::ServersKey(Config(false).settings),
                            AnswerCache::kDefaultMaxAge));
  // An ordinary address still goes out.
  EXPECT_EQ(lookups.LookUp("192.41.192.1").status, LookupStatus::kOk);
  EXPECT_EQ(Connections(), 1U);
}

TEST_F(SpecialPurposeLookupsTest, AskSpecialSendsThem) {
  Lookups lookups(Config(true));
  const Record sent = lookups.LookUp("10.0.0.5");
  EXPECT_EQ(sent.status, LookupStatus::kNotFound);
  EXPECT_EQ(servers_[Registry::kJpnic].Queries(), std::vector<std::string>{"10.0.0.5"});

  // Switched off and on again for the lookups that follow.
  lookups.SetAskSpecial(false);
  const std::size_t before = servers_.Exchanges().size();
  EXPECT_EQ(lookups.LookUp("fd00::7").status, LookupStatus::kSpecialPurpose);
  EXPECT_EQ(servers_.Exchanges().size(), before);
  lookups.SetAskSpecial(true);
  EXPECT_NE(lookups.LookUp("fd00::7").status, LookupStatus::kSpecialPurpose);
  ASSERT_GT(servers_.Exchanges().size(), before);
  EXPECT_EQ(servers_.Exchanges().back().query, "fd00::7");
}

TEST_F(SpecialPurposeLookupsTest, AKeptAnswerOfASpecialAddressIsNotServed) {
  // Kept by a run that sent it, the answer is not what a later run shows.
  Lookups(Config(true)).LookUp("192.0.2.1");
  const Record later = Lookups(Config(false)).LookUp("192.0.2.1");
  EXPECT_EQ(later.status, LookupStatus::kSpecialPurpose);
  EXPECT_FALSE(later.cached);
}

}  // namespace
}  // namespace ardelink::testing
