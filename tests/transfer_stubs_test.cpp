// Space one registry handed to another: APNIC's stub objects and ARIN's
// transfer records are no answer, the chain goes on to the holder's
// registry, and a country of ZZ (or a later object's) is no country.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ardelink/who.h"
#include "parsers/parsers.h"
#include "platform/codepage.h"
#include "support/parser_run.h"
#include "support/registry_servers.h"
#include "support/reply_fixture.h"

namespace ardelink {
namespace {

using testing::ReadTestData;
using testing::RegistryServers;
using testing::Reply;

constexpr const char* kApnicStub =
    "real/today/apnic/rfc1036-whois-report95-1.179.112.0-stub-transferred-to-ripe.txt";
constexpr const char* kArinToLacnic = "real/today/arin/unam-132.248.0.0-16-transferred-to-lacnic.txt";
constexpr const char* kLacnicUnam =
    "real/today/lacnic/unam-132.248.0.0-16-lacnic-after-arin-referral.txt";

TEST(TransferStub, ApnicStubIsNoAnswerWhicheverSignItCarries) {
  const std::string stub = ReadTestData(kApnicStub);
  // Each sign alone is enough: the netname, or the description.
  std::string netname_only = stub;
  netname_only.replace(netname_only.find("descr:"), 6, "remarks:");
  std::string description_only = stub;
  description_only.replace(description_only.find("STUB-"), 5, "NAME-");
  for (const std::string& reply : {stub, netname_only, description_only}) {
    testing::SetReplyText(reply);
    testing::ParserFixture().results = {};
    testing::ParserFixture().results.asked_address = u"1.179.112.9";
    EXPECT_FALSE(detail::Get_APNIC(testing::ParserFixture())) << reply;
  }
}

TEST(TransferStub, ArinTransferRecordIsNoAnswer) {
  testing::SetReplyText(ReadTestData(kArinToLacnic));
  testing::ParserFixture().results = {};
  testing::ParserFixture().results.asked_address = u"132.248.10.7";
  EXPECT_EQ(detail::Get_ARIN(testing::ParserFixture()).outcome, detail::ArinOutcome::kNothingHere);
  EXPECT_FALSE(testing::ParserFixture().results.arin_names_afrinic);
}

TEST(TransferStub, ArinTransferToAfrinicSendsTheChainThere) {
  std::string reply = ReadTestData(kArinToLacnic);
  reply.replace(reply.find("Transferred to LACNIC"), 21, "Transferred to AfriNIC");
  testing::SetReplyText(reply);
  testing::ParserFixture().results = {};
  testing::ParserFixture().results.asked_address = u"132.248.10.7";
  EXPECT_EQ(detail::Get_ARIN(testing::ParserFixture()).outcome, detail::ArinOutcome::kNothingHere);
  EXPECT_TRUE(testing::ParserFixture().results.arin_names_afrinic);
}

// The irt object after the inetnum carries "country: ZZ"; the inetnum has
// none of its own.
TEST(TransferStub, ObjectsCountryIsItsOwnNeverALaterObjects) {
  testing::SetReplyText(ReadTestData("made-up/apnic-object-without-country-before-irt.txt"));
  testing::ParserFixture().results = {};
  testing::ParserFixture().results.asked_address = u"202.12.29.1";
  ASSERT_TRUE(detail::Get_APNIC(testing::ParserFixture()));
  EXPECT_EQ(detail::EncodeUtf8(testing::ParserFixture().results.organization_name),
            "Example Holder Without Country");
  EXPECT_EQ(testing::ParserFixture().results.country, u"");
}

struct ChainCase {
  const char* name;
  std::string ip;
  std::vector<std::pair<Registry, std::string>> replies;  // test data files
  Registry answering;
  std::string organization;
  std::string range;
  std::string country;
};

void PrintTo(const ChainCase& c, std::ostream* out) { *out << c.name; }

class TransferredSpace : public ::testing::TestWithParam<ChainCase> {};

// The stub or transfer record is passed over; the registry the space went
// to answers in its turn.
TEST_P(TransferredSpace, EndsWithTheTrueHoldersAnswer) {
  const ChainCase& c = GetParam();
  RegistryServers servers;
  for (const auto& [registry, file] : c.replies) {
    servers.Answer(registry, Reply::Send(ReadTestData(file)));
  }
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo(c.ip), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(c.answering));
  EXPECT_EQ(who.Organization(), c.organization);
  EXPECT_EQ(who.IPRange(), c.range);
  EXPECT_EQ(who.Country(), c.country);
  EXPECT_TRUE(who.Skipped().empty());
}

INSTANTIATE_TEST_SUITE_P(
    RealToday, TransferredSpace,
    ::testing::Values(
        ChainCase{"ApnicStubToRipe",
                  "1.179.112.9",
                  {{Registry::kApnic, kApnicStub},
                   {Registry::kRipe, "made-up/ripe-1.179.112.0-after-apnic-stub.txt"}},
                  Registry::kRipe,
                  "Example Transferred Holder",
                  "1.179.112.0 ～ 1.179.127.255",
                  "ドイツ (DE)"},
        ChainCase{"ArinTransferToLacnic",
                  "132.248.10.7",
                  {{Registry::kArin, kArinToLacnic}, {Registry::kLacnic, kLacnicUnam}},
                  Registry::kLacnic,
                  // Every owner line of LACNIC's adds a blank after its text.
                  "Universidad Nacional Autonoma de Mexico ",
                  "132.248.0.0 ～ 132.248.255.255",
                  "メキシコ (MX)"}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

// A stub that no other registry makes good ends NotFound, never as an
// answer of "Transferred to ..." in country ZZ.
TEST(TransferStub, StubAloneEndsNotFound) {
  RegistryServers servers;
  servers.Answer(Registry::kApnic, Reply::Send(ReadTestData(kApnicStub)));
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("1.179.112.9"), "NotFound");
  EXPECT_EQ(who.WhoisServer(), "");
}

// ZZ names no country: the answer stands, without one.
TEST(TransferStub, CountryZzIsNoCountry) {
  RegistryServers servers;
  std::string reply = ReadTestData("made-up/ripe-1.179.112.0-after-apnic-stub.txt");
  reply.replace(reply.find("country:        DE"), 18, "country:        ZZ");
  servers.Answer(Registry::kRipe, Reply::Send(reply));
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("1.179.112.9"), "OK");
  EXPECT_EQ(who.CountryCode(), "");
  EXPECT_EQ(who.Country(), "Unknown Country");
}

}  // namespace
}  // namespace ardelink
