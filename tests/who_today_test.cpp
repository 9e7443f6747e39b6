// Lookups against replies as the registries send them today: the Asia-Pacific
// whole-space placeholder, ARIN records with a comment header and the
// organisation after the net, RIPE's block for space it does not manage,
// and UTF-8 answers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ardelink/who.h"
#include "support/fake_whois_server.h"
#include "support/registry_servers.h"
#include "support/reply_fixture.h"

namespace ardelink {
namespace {

using testing::ReadTestData;
using testing::RegistryServers;
using testing::Reply;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Exchange = RegistryServers::Exchange;


const char kArinForRipe[] = "real/arin/weppos-130.66.76.222-ripe-erx-referral.txt";

std::vector<Exchange> AskedInTurn(const std::string& ip, Registry last) {
  std::vector<Exchange> out;
  for (std::size_t i = 0; i <= static_cast<std::size_t>(last); ++i) {
    out.push_back({static_cast<Registry>(i), ip});
  }
  return out;
}

class WhoTodayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    servers.Answer(Registry::kApnic, Reply::Send(ReadTestData("made-up/apnic-whole-space.txt")));
  }
  RegistryServers servers;
};

struct ArinCapture {
  const char* name;
  const char* file;
  std::string ip;
  std::string organization;
  std::string range;
};

void PrintTo(const ArinCapture& c, std::ostream* out) { *out << c.name; }

class ArinHoldsTheAddress : public WhoTodayTest, public ::testing::WithParamInterface<ArinCapture> {};

TEST_P(ArinHoldsTheAddress, AnswersAtArinPastTheApnicPlaceholder) {
  const ArinCapture& c = GetParam();
  servers.Answer(Registry::kArin, Reply::Send(ReadTestData(c.file)));
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo(c.ip), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(Registry::kArin));
  EXPECT_EQ(who.Organization(), c.organization);
  EXPECT_EQ(who.IPRange(), c.range);
  EXPECT_EQ(who.Country(), "アメリカ (US)");
  EXPECT_THAT(servers.Exchanges(), ElementsAreArray(AskedInTurn(c.ip, Registry::kArin)));
}

INSTANTIATE_TEST_SUITE_P(
    Captures, ArinHoldsTheAddress,
    ::testing::Values(
        ArinCapture{"Google2015", "real/arin/ipwhois-74.125.225.229-google-2015.txt",
                    "74.125.225.229", "Google Inc.", "74.125.0.0 ～ 74.125.255.255"},
        ArinCapture{"Reallocated2025", "real/arin/phpwhois-63.95.254.3-reallocated-rwhois-referral.txt",
                    "63.95.254.3", "GEORGIA PUBLIC WEB, INC.", "63.95.254.0 ～ 63.95.255.255"},
        // Two records: the more specific one, a customer's, comes last and wins.
        ArinCapture{"TwoRecords2024",
                    "real/arin/idx73853159352-100.43.x-multirecord-start-end-custname-2024.txt",
                    "100.43.0.9", "APOG-TAMUG", "100.43.0.0 ～ 100.43.1.255"}),
    [](const auto& info) { return std::string(info.param.name); });

// The list gives the /19 holding the address first and its /12 last; the
// last handle was asked before.
TEST_F(WhoTodayTest, ArinsOneLineListLeadsToTheRecordOfItsMostSpecificNet) {
  servers.Answer(Registry::kArin,
                 std::vector<Reply>{
                     Reply::Send(ReadTestData("real/arin/idx223735787-174.79.60.55-list-two-handles-2017.txt")),
                     Reply::Send(ReadTestData("real/arin/idx223735787-174.79.32.0-reassigned-custname-2017.txt"))});
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("174.79.60.55"), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(Registry::kArin));
  EXPECT_EQ(who.Organization(), "Cox Communications");
  EXPECT_EQ(who.IPRange(), "174.79.32.0 ～ 174.79.63.255");
  EXPECT_EQ(who.Country(), "アメリカ (US)");
  std::vector<Exchange> asked = AskedInTurn("174.79.60.55", Registry::kArin);
  asked.push_back({Registry::kArin, "NET-174-79-32-0-1"});
  EXPECT_THAT(servers.Exchanges(), ElementsAreArray(asked));
}

TEST_F(WhoTodayTest, RipeSpaceReachesRipeThroughArinsHandOn) {
  // ARIN's record of another RIPE block stands in for the one of this address.
  servers.Answer(Registry::kArin, Reply::Send(ReadTestData(kArinForRipe)));
  servers.Answer(Registry::kRipe,
                 Reply::Send(ReadTestData("real/ripe/phpwhois-151.99.187.181-telecomitalia-2025.txt")));
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("151.99.187.181"), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(Registry::kRipe));
  EXPECT_EQ(who.Organization(), "Telecom Italia SPA");
  EXPECT_EQ(who.IPRange(), "151.99.187.0 ～ 151.99.187.255");
  EXPECT_EQ(who.Country(), "イタリア (IT)");
  EXPECT_THAT(servers.Exchanges(), ElementsAreArray(AskedInTurn("151.99.187.181", Registry::kRipe)));
}

TEST_F(WhoTodayTest, LacnicSpaceReachesLacnicPastEveryRefusal) {
  // ARIN's record handing on to LACNIC, in today's layout.
  std::string arin = ReadTestData(kArinForRipe);
  const std::string ripe_name = "RIPE Network Coordination Centre";
  arin.replace(arin.find(ripe_name), ripe_name.size(),
               "Latin American and Caribbean IP address Regional Registry");
  servers.Answer(Registry::kArin, Reply::Send(arin));
  servers.Answer(Registry::kRipe,
                 Reply::Send(ReadTestData("real/ripe/netology-10.0.2.15-non-ripe-ncc-managed-block.txt")));
  servers.Answer(Registry::kLacnic,
                 Reply::Send(ReadTestData(
                     "real/lacnic/idx351320131-177.228.94.39-mx-abbreviated-cidr-utf8.crlf.txt")));
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("177.228.94.39"), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(Registry::kLacnic));
  EXPECT_EQ(who.Organization(), "Mega Cable, S.A. de C.V. ");
  EXPECT_EQ(who.IPRange(), "177.224.0.0 ～ 177.231.255.255");
  EXPECT_EQ(who.Country(), "メキシコ (MX)");
  // The UTF-8 answer reads as UTF-8.
  EXPECT_THAT(who.WhoisLogs(), HasSubstr("responsible: Hector Javier Villa Montañez<br>"));
  EXPECT_THAT(servers.Exchanges(), ElementsAreArray(AskedInTurn("177.228.94.39", Registry::kLacnic)));
}

}  // namespace
}  // namespace ardelink
