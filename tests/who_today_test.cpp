// Lookups against replies as the registries send them today: the Asia-Pacific
// whole-space placeholder, ARIN records with a comment header and the
// organisation after the net, RIPE's block for space it does not manage,
// UTF-8 answers, AFRINIC's space, several networks in one reply, KISA's
// layout, and replies that are no answer for the address.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ardelink/who.h"
#include "support/fake_whois_server.h"
#include "support/registry_servers.h"
#include "support/reply_fixture.h"
#include "support/work_dir.h"

namespace ardelink {
namespace {

using testing::ReadTestData;
using testing::RegistryServers;
using testing::Reply;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Exchange = RegistryServers::Exchange;


// Checks which registry's reply a lookup accepts, and which servers it asks on the way. Each test
// scripts the fake servers, runs GetIPInfo, compares the reported holder and range, and usually
// matches the exchanges the servers recorded against a list built by AskedInTurn and Then. That
// list also proves where the lookup stopped, since one query too many fails the match. APNIC's
// whole-space placeholder is in place from the start, so lookups that go further must first get
// past it. The last group reads the trace file to see why a reply was turned down.
const char kArinForRipe[] = "real/arin/weppos-130.66.76.222-ripe-erx-referral.txt";

// Builds the expected exchanges from the first registry up to and including last. It relies on the
// enum values running from 0 in the order the chain asks: for kKrnic the result is JPNIC, then
// KRNIC. ChainQuery supplies the query text for each registry.
std::vector<Exchange> AskedInTurn(const std::string& ip, Registry last) {
  std::vector<Exchange> out;
  for (std::size_t i = 0; i <= static_cast<std::size_t>(last); ++i) {
    out.push_back({static_cast<Registry>(i), testing::ChainQuery(static_cast<Registry>(i), ip)});
  }
  return out;
}

class WhoTodayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A later Answer for APNIC takes the place of this one, which is how a test gives APNIC a real
    // record.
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

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const ArinCapture& c, std::ostream* out) { *out << c.name; }

class ArinHoldsTheAddress : public WhoTodayTest, public ::testing::WithParamInterface<ArinCapture> {};

// The placeholder's range covers every address, so a check that the range holds the address cannot
// refuse it; it has to be recognised as a placeholder. The exchanges must end at ARIN, with RIPE
// and the registries after it never asked.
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

// The names become part of the test names, so they must be unique and made of letters and digits
// only.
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
  // The follow-up goes to the same server with the bare handle as its query, so it cannot come
  // from ChainQuery.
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
  // Replaces the first occurrence only. If the capture no longer held the name, find would return
  // npos and replace would throw, so the test cannot go on with an unchanged record.
  arin.replace(arin.find(ripe_name), ripe_name.size(),
               "Latin American and Caribbean IP address Regional Registry");
  servers.Answer(Registry::kArin, Reply::Send(arin));
  // RIPE replies with its block for space it does not manage. That is a well-formed record, but it
  // must count as a refusal for LACNIC to be reached.
  servers.Answer(Registry::kRipe,
                 Reply::Send(ReadTestData("real/ripe/netology-10.0.2.15-non-ripe-ncc-managed-block.txt")));
  servers.Answer(Registry::kLacnic,
                 Reply::Send(ReadTestData(
                     "real/lacnic/idx351320131-177.228.94.39-mx-abbreviated-cidr-utf8.crlf.txt")));
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("177.228.94.39"), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(Registry::kLacnic));
  // The blank at the end belongs to the expected value: the name is reported without trimming it.
  EXPECT_EQ(who.Organization(), "Mega Cable, S.A. de C.V. ");
  EXPECT_EQ(who.IPRange(), "177.224.0.0 ～ 177.231.255.255");
  EXPECT_EQ(who.Country(), "メキシコ (MX)");
  // The UTF-8 answer reads as UTF-8.
  EXPECT_THAT(who.WhoisLogs(), HasSubstr("responsible: Hector Javier Villa Montañez<br>"));
  EXPECT_THAT(servers.Exchanges(), ElementsAreArray(AskedInTurn("177.228.94.39", Registry::kLacnic)));
}

const char kArinForAfrica[] = "made-up/arin-197.0.0.0-afrinic.txt";
const char kAfrinicTeData[] = "made-up/afrinic-197.48.0.0-te-data.txt";
const std::string kEgypt = "197.48.12.34";

// Adds turns that leave the plain order, such as AFRINIC's straight after ARIN's, or those of a
// second lookup on the same servers. The list is taken by value, so the caller's own stays as it
// was.
std::vector<Exchange> Then(std::vector<Exchange> asked, std::vector<Registry> more,
                           const std::string& ip) {
  for (Registry r : more) asked.push_back({r, testing::ChainQuery(r, ip)});
  return asked;
}

// ARIN names AFRINIC as the holder of 197/8: AFRINIC is asked next, and
// answers. Before, the lookup went on to RIPE, LACNIC and RADB, or ARIN's
// record stood for the registry itself.
TEST_F(WhoTodayTest, AnEgyptianAddressAnswersAtAfrinic) {
  // ARIN's record is not the answer here but decides who is asked next. The exchanges end at
  // AFRINIC, so RIPE, LACNIC and RADB must stay unasked once it has answered.
  servers.Answer(Registry::kArin, Reply::Send(ReadTestData(kArinForAfrica)));
  servers.Answer(Registry::kAfrinic, Reply::Send(ReadTestData(kAfrinicTeData)));
  Who who(servers.MakeSettings());
  who.AllLog(kTrue);
  EXPECT_EQ(who.GetIPInfo(kEgypt), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(Registry::kAfrinic));
  EXPECT_EQ(who.Organization(), "TE Data");
  EXPECT_EQ(who.IPRange(), "197.48.0.0 ～ 197.55.255.255");
  EXPECT_EQ(who.Country(), "エジプト (EG)");
  EXPECT_THAT(who.WhoisLogs(),
              HasSubstr("************************* " + RegistryServers::Host(Registry::kAfrinic) +
                        " Start *************************<br>"));
  EXPECT_THAT(servers.Exchanges(),
              ElementsAreArray(Then(AskedInTurn(kEgypt, Registry::kArin), {Registry::kAfrinic},
                                    kEgypt)));
}

TEST_F(WhoTodayTest, AnAfricanAddressAfrinicRefusesGoesOnAsBefore) {
  const std::string placeholders[] = {
      testing::NothingHere(Registry::kAfrinic).bytes,
      "inetnum:        0.0.0.0 - 255.255.255.255\nnetname:        IANA-BLK\n"
      "descr:          The whole IPv4 address space\ncountry:        EU\n",
      "inetnum:        196.0.0.0 - 197.255.255.255\n"
      "netname:        NON-AFRINIC-MANAGED-ADDRESS-BLOCK\ncountry:        ZA\n",
  };
  for (const std::string& refusal : placeholders) {
    SCOPED_TRACE(refusal);
    // Each refusal gets its own servers, so the recorded exchanges start empty. The fixture's
    // setup does not reach them, which is why APNIC's placeholder is given again.
    RegistryServers fresh;
    fresh.Answer(Registry::kApnic, Reply::Send(ReadTestData("made-up/apnic-whole-space.txt")));
    fresh.Answer(Registry::kArin, Reply::Send(ReadTestData(kArinForAfrica)));
    fresh.Answer(Registry::kAfrinic, Reply::Send(refusal));
    Who who(fresh.MakeSettings());
    EXPECT_EQ(who.GetIPInfo(kEgypt), "NotFound");
    EXPECT_EQ(who.WhoisServer(), "");
    EXPECT_THAT(fresh.Exchanges(),
                ElementsAreArray(Then(AskedInTurn(kEgypt, Registry::kArin),
                                      {Registry::kAfrinic, Registry::kRipe, Registry::kLacnic,
                                       Registry::kRadb},
                                      kEgypt)));
  }
}

// The /12 allocation comes first, the /16 assignment second.
TEST_F(WhoTodayTest, ATaiwanAddressAnswersWithTheAssignment) {
  servers.Answer(Registry::kApnic, Reply::Send(ReadTestData(
                                       "real/apnic/phpwhois-218.165.121.114-hinet-with-twnic-mirror.txt")));
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("218.165.121.114"), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(Registry::kApnic));
  EXPECT_EQ(who.Organization(), "Chunghwa Telecom Co.,Ltd.");
  EXPECT_EQ(who.IPRange(), "218.165.0.0 ～ 218.165.255.255");
  EXPECT_EQ(who.Country(), "台湾 (TW)");
}

// dotnetdotcom.org's /28 first, Wowrack's /19 last: the /28 is asked for.
TEST_F(WhoTodayTest, TheOldListOf2009AsksForTheNetThatHoldsTheAddress) {
  const std::string ip = "208.115.111.247";
  servers.Answer(Registry::kArin,
                 std::vector<Reply>{
                     Reply::Send(ReadTestData("real/arin/idx56760373879-208.115.111.247-old-list-2009.txt")),
                     Reply::Send("OrgName:    dotnetdotcom.org\nCountry:    US\n"
                                 "NetRange:   208.115.111.240 - 208.115.111.255\n")});
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo(ip), "OK");
  EXPECT_EQ(who.Organization(), "dotnetdotcom.org");
  EXPECT_EQ(who.IPRange(), "208.115.111.240 ～ 208.115.111.255");
  std::vector<Exchange> asked = AskedInTurn(ip, Registry::kArin);
  asked.push_back({Registry::kArin, "NET-208-115-111-240-1"});
  EXPECT_THAT(servers.Exchanges(), ElementsAreArray(asked));
}

// KISA's layout of today: the assignment, in either mode, and no probe.
// Before, KRNIC's turn found nothing and APNIC's copy of the allocation was
// reported.
TEST_F(WhoTodayTest, AKoreanAddressAnswersAtKrnicWithKisasAssignment) {
  const std::string ip = "61.255.108.136";
  servers.Answer(Registry::kKrnic,
                 Reply::Send(ReadTestData("real/krnic/hugotime-61.255.108.136-kisa-utf8-2017.txt")));
  // Both modes must give the same name, so switching OrgJapan may not leave Organization empty for
  // this layout.
  for (const AutomationBool japanese : {kTrue, kFalse}) {
    Who who(servers.MakeSettings());
    who.OrgJapan(japanese);
    EXPECT_EQ(who.GetIPInfo(ip), "OK");
    EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(Registry::kKrnic));
    EXPECT_EQ(who.Organization(), "SKBroadband Co. Inc");
    EXPECT_EQ(who.IPRange(), "61.255.108.0 ～ 61.255.108.255");
    EXPECT_EQ(who.Country(), "韓国 (KR)");
  }
  // The servers outlive both passes, so the list holds two lookups: JPNIC and KRNIC, then JPNIC
  // and KRNIC again. A probe for the ends of the range would show up as further KRNIC queries.
  EXPECT_THAT(servers.Exchanges(),
              ElementsAreArray(Then(AskedInTurn(ip, Registry::kKrnic), {Registry::kJpnic,
                                                                         Registry::kKrnic},
                                    ip)));
}

// Before, ARIN's notice was read as a record: "OK", its text the holder.
TEST_F(WhoTodayTest, AnArinRateLimitTextHandsOn) {
  // The notice must be neither an answer nor the end of the lookup: RIPE is asked next, and its
  // record supplies the result.
  const std::string ip = "151.99.187.181";
  servers.Answer(Registry::kArin, Reply::Send(ReadTestData("made-up/arin-rate-limit.txt")));
  servers.Answer(Registry::kRipe,
                 Reply::Send(ReadTestData("real/ripe/phpwhois-151.99.187.181-telecomitalia-2025.txt")));
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo(ip), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(Registry::kRipe));
  EXPECT_EQ(who.Organization(), "Telecom Italia SPA");
  EXPECT_THAT(servers.Exchanges(), ElementsAreArray(AskedInTurn(ip, Registry::kRipe)));
}

// Lines of the trace file, CR LF each.
std::vector<std::string> TraceFileLines(const testing::WorkDir& dir) {
  const std::string bytes = dir.Read("WhoisTrace.txt");
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each pass cuts one line and moves past its two end bytes. Text after the last CR LF is left
  // out, and bytes are not decoded, which is enough for the ASCII lines compared below.
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  return lines;
}

struct OtherRange {
  const char* name;
  std::string net_range;  // ARIN's NetRange value; none when empty
  std::string start;
  std::string end;
};

void PrintTo(const OtherRange& c, std::ostream* out) { *out << c.name; }

class ARangeThatDoesNotHoldTheAddress : public WhoTodayTest,
                                        public ::testing::WithParamInterface<OtherRange> {};

// ARIN's record was "OK" with this range before; now the chain goes on, the
// trace says why, and RIPE's block written with one blank is read whole.
TEST_P(ARangeThatDoesNotHoldTheAddress, HandsOnAndSaysSoInTheTrace) {
  // ARIN's record names a holder and a country in every case, so the range alone is the ground for
  // refusing it. None of its values may remain in the result once RIPE has answered.
  const OtherRange& c = GetParam();
  std::string arin = "OrgName:    Other Networks\nCountry:    US\n";
  if (!c.net_range.empty()) arin += "NetRange:   " + c.net_range + "\n";
  // APNIC's refused placeholder would leave its whole-space range behind.
  servers.Answer(Registry::kApnic, testing::NothingHere(Registry::kApnic));
  servers.Answer(Registry::kArin, Reply::Send(arin));
  servers.Answer(Registry::kRipe, Reply::Send("%\n%\n%\ninetnum: 1.2.3.0 - 1.2.3.255\n"
                                              "descr: Example Beograd\ncountry: RS\n"));
  testing::WorkDir dir;
  Who who(servers.MakeSettings());
  who.FileLog(kTrue);
  EXPECT_EQ(who.GetIPInfo("1.2.3.4"), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(Registry::kRipe));
  EXPECT_EQ(who.Organization(), "Example Beograd");
  EXPECT_EQ(who.IPRange(), "1.2.3.0 ～ 1.2.3.255");
  EXPECT_EQ(who.Country(), "セルビア (RS)");

  const std::vector<std::string> lines = TraceFileLines(dir);
  // With no range both ends are empty: the result line then has (-) after the address, and this
  // one keeps the blanks on both sides of the dash.
  const std::string not_taken = "Reply not taken: range " + c.start + " - " + c.end +
                                " does not hold IP Address:1.2.3.4";
  const auto result = std::find(lines.begin(), lines.end(),
                                "1.2.3.4:(" + c.start + "-" + c.end + ") Other Networks (US)");
  // This check and the next must stop the test on failure, because result + 1 is dereferenced
  // right after them.
  ASSERT_NE(result, lines.end());
  // Right after ARIN's result line, before RIPE's turn.
  ASSERT_NE(result + 1, lines.end());
  EXPECT_EQ(*(result + 1), not_taken);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), not_taken), 1);
  // The count above is for this exact text, this one for any line that starts the same way.
  // Together they show that the other registries' refusals write no such line.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("Reply not taken"); }),
            1);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ARangeThatDoesNotHoldTheAddress,
    ::testing::Values(OtherRange{"AnotherNetwork", "8.8.8.0 - 8.8.8.255", "8.8.8.0", "8.8.8.255"},
                      OtherRange{"NoAddresses", "banana - pie", "banana", "pie"},
                      OtherRange{"ThreeAddresses", "1.2.3.4 - 1.2.3.4 - 5.6.7.8", "1.2.3.4",
                                 "1.2.3.4 - 5.6.7.8"},
                      OtherRange{"Backwards", "1.2.3.255 - 1.2.3.0", "1.2.3.255", "1.2.3.0"},
                      OtherRange{"NoRange", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ardelink
