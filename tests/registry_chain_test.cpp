// The chain of seven registries, end to end against loopback fake servers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ardelink/who.h"
#include "lookup/lookup_session.h"
#include "lookup/registry_chain.h"
#include "platform/codepage.h"
#include "support/fake_whois_server.h"
#include "support/registry_servers.h"
#include "support/reply_fixture.h"
#include "support/work_dir.h"

namespace ardelink {
namespace {

using testing::JpnicBusy;
using testing::ListenerForCount;
using testing::ReadTestData;
using testing::RegistryServers;
using testing::Reply;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using Exchange = RegistryServers::Exchange;

constexpr Registry kJpnic = Registry::kJpnic;
constexpr Registry kKrnic = Registry::kKrnic;
constexpr Registry kApnic = Registry::kApnic;
constexpr Registry kArin = Registry::kArin;
constexpr Registry kRipe = Registry::kRipe;
constexpr Registry kLacnic = Registry::kLacnic;
constexpr Registry kRadb = Registry::kRadb;

Reply Real(std::string_view path) { return Reply::Send(ReadTestData(path)); }

// An ARIN record in the layout of its day: organisation first, then the net.
std::string ArinRecord(std::string_view range, std::string_view parent, std::string_view tech) {
  std::string r = "\nOrgName:    Example Networks Inc.\nOrgID:      EXNET\nCountry:    US\n\n";
  r += "NetRange:   " + std::string(range) + "\n";
  r += "NetName:    EXNET-1\n";
  r += "Parent:     " + std::string(parent) + "\n";
  if (!tech.empty()) r += "TechHandle: " + std::string(tech) + "\n";
  return r;
}
// A parent and no contact handle: this record stands as an answer without another query.
const std::string kArinPlain = ArinRecord("198.51.100.0 - 198.51.100.255", "NET-198-0-0-0-0", "");
// The contact handle makes the chain ask ARIN again, with EX12-ARIN as the query.
const std::string kArinWithContact =
    ArinRecord("198.51.100.0 - 198.51.100.255", "NET-198-0-0-0-0", "EX12-ARIN");
// Its range is the first route of the RADB capture.
const std::string kArinEmptyParent =
    ArinRecord("44.0.0.0 - 44.127.255.255", "", "EX12-ARIN");
const std::string kArinEmptyParentWider =
    ArinRecord("44.0.0.0 - 44.255.255.255", "", "EX12-ARIN");
const std::string kArinEmptyParentHere =
    ArinRecord("198.51.100.0 - 198.51.100.255", "", "EX12-ARIN");
// CA differs from the US of the records, so a test can tell from the country whether the contact's
// reply was used.
const std::string kArinContact = "Name:       Example, Admin\nHandle:     EX12-ARIN\nCountry:    CA\n";
const std::string kArinContactNoCountry = "Name:       Example, Admin\nHandle:     EX12-ARIN\n";
const char kArinList[] = "real/arin/idx56984173474-72.5.124.55-old-list-2006.txt";
// The network handle the chain picks from that list and sends as its next query.
const char kArinListHandle[] = "NET-72-5-124-0-1";

const char kRadbRoutes[] = "real/radb/idx74711386113-44.30.122.0-24-less-and-more-specific.txt";
const std::string kRadbMaintainer =
    "mntner:         MAINT-ARDC\n"
    "descr:          Amateur Radio Digital Communications\n"
    "admin-c:        LEWIS1112\n"
    "mnt-by:         MAINT-ARDC\n"
    "source:         RADB\n";

// RIPE's real reply for a small assignment, moved to another block.
std::string RipeHolding(std::string_view block) {
  std::string reply = ReadTestData("real/ripe/phpwhois-62.97.102.115-small-assignment-unfiltered.txt");
  const std::string_view real = "62.97.102.112 - 62.97.102.119";
  // The search goes on behind the text just put in, by its own length and not that of the old
  // range, so a block of another length neither skips text nor is searched again.
  for (std::size_t at = reply.find(real); at != std::string::npos;
       at = reply.find(real, at + block.size())) {
    reply.replace(at, real.size(), block);
  }
  return reply;
}

// An exchange of the chain's own query for the address.
Exchange Ex(Registry r, std::string address) { return {r, testing::ChainQuery(r, address)}; }

// Everyone asked once with the address, up to and including `last`.
std::vector<Exchange> AskedInTurn(const std::string& ip, Registry last) {
  std::vector<Exchange> out;
  for (std::size_t i = 0; i <= static_cast<std::size_t>(last); ++i) {
    out.push_back(Ex(static_cast<Registry>(i), ip));
  }
  return out;
}

// The tail is followed by a blank and stars, so the banner for " Start" is not found inside the
// one for " Start2".
std::string Banner(Registry r, std::string_view tail) {
  return "************************* " + RegistryServers::Host(r) + std::string(tail) +
         " *************************<br>";
}

class RegistryChainTest : public ::testing::Test {
 protected:
  // Made anew for each test. A registry that a test gives no answer is still asked, and its reply
  // lets the chain go on, so the expected exchanges have to name it too.
  RegistryServers servers;
};

struct TurnCase {
  const char* name;
  std::string ip;
  // A function and not a reply, because the cases are listed before the fixture with its servers
  // is built.
  std::function<void(RegistryServers&)> setup;
  Registry answered_by;
  std::string organization;
  std::string range;
  std::string country;
  std::vector<Exchange> exchanges;
};

// googletest finds this by argument-dependent lookup and prints a failing case by its name; the
// function member has no readable form of its own.
void PrintTo(const TurnCase& c, std::ostream* out) { *out << c.name; }

class AnswerAtEachTurn : public RegistryChainTest,
                         public ::testing::WithParamInterface<TurnCase> {};

TEST_P(AnswerAtEachTurn, StopsAtTheFirstRegistryThatAnswers) {
  const TurnCase& c = GetParam();
  c.setup(servers);
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo(c.ip), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(c.answered_by));
  EXPECT_EQ(who.Organization(), c.organization);
  EXPECT_EQ(who.IPRange(), c.range);
  EXPECT_EQ(who.Country(), c.country);
  // Compares the whole ordered list over all servers, so a registry asked too often, out of turn
  // or after the answer fails the test.
  EXPECT_THAT(servers.Exchanges(), ElementsAreArray(c.exchanges));
}

std::vector<TurnCase> TurnCases() {
  std::vector<TurnCase> cases;
  cases.push_back({"Jpnic", "192.41.192.10",
                   [](RegistryServers& s) {
                     s.Answer(kJpnic,
                              Real("real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin"));
                   },
                   kJpnic, "社団法人 日本ネットワークインフォメーションセンター",
                   "192.41.192.0 ～ 192.41.192.255", "日本 (JP)",
                   AskedInTurn("192.41.192.10", kJpnic)});
  cases.push_back({"Krnic", "211.222.66.130",
                   [](RegistryServers& s) {
                     s.Answer(kKrnic, Real("real/krnic/idx76299059178-211.222.66.x-oldest-format-fragment.txt"));
                   },
                   kKrnic, "KORNET", "211.222.66.128 ～ 211.222.66.255", "韓国 (KR)",
                   AskedInTurn("211.222.66.130", kKrnic)});
  {
    // An organisation without a range: the KRNIC parser asks for both ends
    // of the /24 on its own.
    std::vector<Exchange> ex = AskedInTurn("211.42.90.126", kKrnic);
    ex.push_back(Ex(kKrnic, "211.42.90.0"));
    ex.push_back(Ex(kKrnic, "211.42.90.255"));
    cases.push_back({"KrnicProbe", "211.42.90.126",
                     [](RegistryServers& s) {
                       s.Answer(kKrnic, Real("real/krnic/idx56970272251-211.42.90.126-2005-english-web-copy.txt"));
                     },
                     kKrnic, "Goeun Elementary School", "211.42.90.0 ～ 211.42.90.255",
                     "韓国 (KR)", ex});
  }
  cases.push_back({"Apnic", "210.107.73.73",
                   [](RegistryServers& s) {
                     s.Answer(kApnic, Real("real/apnic/ipwhois-210.107.73.73-kr-with-krnic-mirror.txt"));
                   },
                   kApnic, "DACOM Corp.", "210.107.0.0 ～ 210.107.127.255", "韓国 (KR)",
                   AskedInTurn("210.107.73.73", kApnic)});
  cases.push_back({"Arin", "204.115.2.65",
                   [](RegistryServers& s) {
                     s.Answer(kArin, Real("real/arin/idx56808436717-204.115.2.65-old-single-record-2006.txt"));
                   },
                   kArin, "Hughes Communications Inc.", "204.115.0.0 ～ 204.115.5.255",
                   "アメリカ (US)", AskedInTurn("204.115.2.65", kArin)});
  cases.push_back({"Ripe", "62.97.102.115",
                   [](RegistryServers& s) {
                     s.Answer(kRipe, Real("real/ripe/phpwhois-62.97.102.115-small-assignment-unfiltered.txt"));
                   },
                   kRipe, "Avancem amb Voste S.L.", "62.97.102.112 ～ 62.97.102.119",
                   "スペイン (ES)", AskedInTurn("62.97.102.115", kRipe)});
  // The blank at the end of the organisation is expected: the name comes back untrimmed.
  cases.push_back({"Lacnic", "200.44.33.31",
                   [](RegistryServers& s) {
                     s.Answer(kLacnic, Real("real/lacnic/phpwhois-200.44.33.31-ve-cidr.txt"));
                   },
                   kLacnic, "CANTV Servicios, Venezuela ", "200.44.0.0 ～ 200.44.255.255",
                   "ベネズエラ (VE)", AskedInTurn("200.44.33.31", kLacnic)});
  {
    // ARIN's record has an empty parent, so its country stays but its
    // answer does not; the routing registry names the holder.
    std::vector<Exchange> ex = AskedInTurn("44.30.122.9", kArin);
    // ARIN's contact is asked before the chain moves on, so this comes ahead of RIPE although the
    // record will not stand.
    ex.push_back(Ex(kArin, "EX12-ARIN"));
    ex.push_back(Ex(kRipe, "44.30.122.9"));
    ex.push_back(Ex(kLacnic, "44.30.122.9"));
    ex.push_back(Ex(kRadb, "44.30.122.9"));
    // The route names its maintainer, which makes a second query to the same registry.
    ex.push_back(Ex(kRadb, "MAINT-ARDC"));
    cases.push_back({"Radb", "44.30.122.9",
                     [](RegistryServers& s) {
                       // Listed replies are served in order: the record to the address, the
                       // contact to its handle.
                       s.Answer(kArin, {Reply::Send(kArinEmptyParentWider),
                                        Reply::Send(kArinContact)});
                       s.Answer(kRadb, {Real(kRadbRoutes), Reply::Send(kRadbMaintainer)});
                     },
                     kRadb, "Amateur Radio Digital Communications", "44.0.0.0 ～ 44.127.255.255",
                     "カナダ (CA)", ex});
  }
  {
    // The route is the very range ARIN gave with its empty parent: ARIN's
    // answer stands.
    std::vector<Exchange> ex = AskedInTurn("44.30.122.9", kArin);
    ex.push_back(Ex(kArin, "EX12-ARIN"));
    ex.push_back(Ex(kRipe, "44.30.122.9"));
    ex.push_back(Ex(kLacnic, "44.30.122.9"));
    // The last exchange: with the ranges equal Get_RADB leaves no maintainer to ask. The
    // organisation comes from ARIN's record and the country, CA and not the record's US, from its
    // contact.
    ex.push_back(Ex(kRadb, "44.30.122.9"));
    cases.push_back({"RadbSameRangeAsArin", "44.30.122.9",
                     [](RegistryServers& s) {
                       s.Answer(kArin, {Reply::Send(kArinEmptyParent), Reply::Send(kArinContact)});
                       s.Answer(kRadb, Real(kRadbRoutes));
                     },
                     kArin, "Example Networks Inc.", "44.0.0.0 ～ 44.127.255.255", "カナダ (CA)",
                     ex});
  }
  return cases;
}

// googletest accepts only letters, digits and underscores in these names and wants them to differ,
// so the name of a new case has to keep to that.
INSTANTIATE_TEST_SUITE_P(Registries, AnswerAtEachTurn, ::testing::ValuesIn(TurnCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ARIN's follow-up queries, each path to its end.
struct ArinCase {
  const char* name;
  // One reply for each ARIN query in turn. Start3WithoutCountryHandsOn has two replies for three
  // queries, and its last query must still bring no country.
  std::vector<std::string> arin_replies;
  Registry answered_by;
  std::vector<std::string> arin_queries;
  std::string country;
  std::vector<std::string> banners;  // follow-up banners in WhoisLogs, in order
};

void PrintTo(const ArinCase& c, std::ostream* out) { *out << c.name; }

class ArinFollowUps : public RegistryChainTest, public ::testing::WithParamInterface<ArinCase> {};

TEST_P(ArinFollowUps, AskTheArinServerAgainAndDecide) {
  const ArinCase& c = GetParam();
  std::vector<Reply> replies;
  for (const auto& r : c.arin_replies) replies.push_back(Reply::Send(r));
  servers.Answer(kArin, replies);
  // RIPE holds the address in every case, so a chain that goes on past ARIN ends there with Spain
  // as the country, and the server and country tell the two outcomes apart.
  servers.Answer(kRipe, Reply::Send(RipeHolding("198.51.100.0 - 198.51.100.255")));
  Who who(servers.MakeSettings());
  who.AllLog(kTrue);  // the banners stay when the chain goes on
  EXPECT_EQ(who.GetIPInfo("198.51.100.7"), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(c.answered_by));
  EXPECT_EQ(who.Country(), c.country);
  EXPECT_THAT(servers[kArin].Queries(), ElementsAreArray(c.arin_queries));
  // RIPE is asked once when ARIN hands on and not at all when ARIN's answer stands.
  EXPECT_EQ(servers[kRipe].Queries().size(), c.answered_by == kRipe ? 1u : 0u);

  std::string logs = who.WhoisLogs();
  std::size_t at = 0;
  for (const std::string& banner : c.banners) {
    // Each search starts where the last banner was found, so banners in the wrong order fail.
    at = logs.find(banner, at);
    ASSERT_NE(at, std::string::npos) << banner << "\nin " << logs;
  }
}

std::vector<ArinCase> ArinCases() {
  const std::string list = ReadTestData(kArinList);
  const std::string ip = "198.51.100.7";
  // The contact of a single record is asked first (Start2). A country in that reply settles it,
  // unless the record's parent was empty; no country leads to the same handle as "P ! EX12-ARIN"
  // (Start3), the last try. A list instead of a record leads to its network handle (Start4), and a
  // contact named in the record that comes back is asked next (Start5). When a contact is asked
  // and no country comes of it, the chain goes on to RIPE.
  return {
      {"Start2CountryStands", {kArinWithContact, kArinContact}, kArin, {ip, "EX12-ARIN"},
       "カナダ (CA)", {Banner(kArin, " Start2")}},
      {"Start2EmptyParentHandsOn", {kArinEmptyParentHere, kArinContact}, kRipe, {ip, "EX12-ARIN"},
       "スペイン (ES)", {Banner(kArin, " Start2")}},
      {"Start3PersonQuery", {kArinWithContact, kArinContactNoCountry, kArinContact}, kArin,
       {ip, "EX12-ARIN", "P ! EX12-ARIN"}, "カナダ (CA)",
       {Banner(kArin, " Start2"), Banner(kArin, " Start3 (P ! EX12-ARIN)")}},
      {"Start3WithoutCountryHandsOn", {kArinWithContact, kArinContactNoCountry}, kRipe,
       {ip, "EX12-ARIN", "P ! EX12-ARIN"}, "スペイン (ES)",
       {Banner(kArin, " Start2"), Banner(kArin, " Start3 (P ! EX12-ARIN)")}},
      {"Start4ListHandle", {list, kArinPlain}, kArin, {ip, kArinListHandle}, "アメリカ (US)",
       {Banner(kArin, " Start4 (NET-72-5-124-0-1)")}},
      {"Start4RecordOfAnotherRegistryHandsOn",
       {list, testing::NothingHere(kArin).bytes}, kRipe, {ip, kArinListHandle}, "スペイン (ES)",
       {Banner(kArin, " Start4 (NET-72-5-124-0-1)")}},
      // The empty parent does not count on this path.
      {"Start5Contact", {list, kArinEmptyParentHere, kArinContact}, kArin,
       {ip, kArinListHandle, "EX12-ARIN"}, "カナダ (CA)",
       {Banner(kArin, " Start4 (NET-72-5-124-0-1)"), Banner(kArin, " Start5 (EX12-ARIN)")}},
      {"Start5WithoutCountryHandsOn", {list, kArinWithContact, kArinContactNoCountry}, kRipe,
       {ip, kArinListHandle, "EX12-ARIN"}, "スペイン (ES)",
       {Banner(kArin, " Start4 (NET-72-5-124-0-1)"), Banner(kArin, " Start5 (EX12-ARIN)")}},
  };
}

INSTANTIATE_TEST_SUITE_P(Paths, ArinFollowUps, ::testing::ValuesIn(ArinCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A follow-up is a single attempt; when it fails the lookup ends unanswered
// and the later registries are not asked.
struct FailedFollowUpCase {
  const char* name;
  Registry registry;                 // the server whose follow-up fails
  std::vector<std::string> replies;  // what it answers before that
  // A refused follow-up never reaches the server, so its query is missing from `queries`; a reset
  // one was received first and is listed.
  bool connection_refused;           // else the follow-up's query is reset
  std::vector<std::string> queries;  // what it received
  std::string failure_banner;        // empty: none
};

void PrintTo(const FailedFollowUpCase& c, std::ostream* out) { *out << c.name; }

class FailedFollowUp : public RegistryChainTest,
                       public ::testing::WithParamInterface<FailedFollowUpCase> {};

TEST_P(FailedFollowUp, EndsTheLookupWithNotFound) {
  const FailedFollowUpCase& c = GetParam();
  Settings settings = servers.MakeSettings();
  std::unique_ptr<ListenerForCount> listener;
  if (c.registry == kRadb) {
    // ARIN leaves a country behind so the routing registry's answer would count.
    servers.Answer(kArin, {Reply::Send(kArinEmptyParentWider), Reply::Send(kArinContact)});
  }
  if (c.connection_refused) {
    // Takes the connections it has replies for and refuses the next. It listens on a port of its
    // own, so the settings must point there before they are handed to Who; the registry's usual
    // fake server then gets no queries.
    listener = std::make_unique<ListenerForCount>(RegistryServers::Host(c.registry), c.replies);
    settings.server(c.registry).port = listener->port();
  } else {
    std::vector<Reply> replies;
    for (const auto& r : c.replies) replies.push_back(Reply::Send(r));
    // After the good replies the next query is met with a reset, which is the failing follow-up.
    replies.push_back(Reply::Reset());
    servers.Answer(c.registry, replies);
  }
  Who who(settings);
  who.AllLog(kTrue);
  EXPECT_EQ(who.GetIPInfo("198.51.100.7"), "NotFound");
  EXPECT_EQ(who.WhoisServer(), "");
  EXPECT_THAT(listener ? listener->Queries() : servers[c.registry].Queries(),
              ElementsAreArray(c.queries));
  const std::string logs = who.WhoisLogs();
  if (c.failure_banner.empty()) {
    // The first letter is left out so that neither "Abnormal" nor "abnormal" may appear.
    EXPECT_THAT(logs, Not(HasSubstr("bnormal")));
  } else {
    EXPECT_THAT(logs, HasSubstr(c.failure_banner));
  }
  // The closing banner is written even though the lookup was cut short.
  EXPECT_THAT(logs, HasSubstr("************************* Whois Request End *************************<br><br>"));
  // RADB is last in the chain, so only a failure at ARIN has later registries to check.
  if (c.registry == kArin) {
    for (Registry later : {kRipe, kLacnic, kRadb}) {
      EXPECT_TRUE(servers[later].Queries().empty()) << RegistryName(later);
    }
  }
}

std::vector<FailedFollowUpCase> FailedFollowUpCases() {
  const std::string list = ReadTestData(kArinList);
  const std::string ip = "198.51.100.7";
  const std::string routes = ReadTestData(kRadbRoutes);
  // A failure banner is expected for a refused connection in Start2, Start3 and RADB's Start2;
  // Start4 and Start5 write none, nor does a reset query. The spelling differs between "end" and
  // "End" and is compared as it stands. Start2Connect and Start2Query show the difference in what
  // the server received: refused leaves only the address, reset leaves the address and EX12-ARIN.
  return {
      {"Start2Connect", kArin, {kArinWithContact}, true, {ip}, Banner(kArin, " Start2 Abnormal end")},
      {"Start2Query", kArin, {kArinWithContact}, false, {ip, "EX12-ARIN"}, ""},
      {"Start3Connect", kArin, {kArinWithContact, kArinContactNoCountry}, true, {ip, "EX12-ARIN"},
       Banner(kArin, " Start3 Abnormal End")},
      {"Start3Query", kArin, {kArinWithContact, kArinContactNoCountry}, false,
       {ip, "EX12-ARIN", "P ! EX12-ARIN"}, ""},
      {"Start4Connect", kArin, {list}, true, {ip}, ""},
      {"Start4Query", kArin, {list}, false, {ip, kArinListHandle}, ""},
      {"Start5Connect", kArin, {list, kArinWithContact}, true, {ip, kArinListHandle}, ""},
      {"Start5Query", kArin, {list, kArinWithContact}, false, {ip, kArinListHandle, "EX12-ARIN"},
       ""},
      {"RadbStart2Connect", kRadb, {routes}, true, {ip}, Banner(kRadb, " Start2 Abnormal End")},
      {"RadbStart2Query", kRadb, {routes}, false, {ip, "MAINT-ARDC"}, ""},
  };
}

INSTANTIATE_TEST_SUITE_P(Paths, FailedFollowUp, ::testing::ValuesIn(FailedFollowUpCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegistryChainTest, ArinNamingAnotherRegistryLeadsOnToRipeLacnicAndRadb) {
  // The ARIN record says the address is RIPE's; the chain does not jump
  // there but simply goes on, and APNIC is not asked again.
  servers.Answer(kArin, Real("real/arin/idx30468363290-194.109.137.218-old-ripe-space-2007.txt"));
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("194.109.137.218"), "NotFound");
  // Seven exchanges, one to each registry, with the address as the query every time.
  EXPECT_THAT(servers.Exchanges(), ElementsAreArray(AskedInTurn("194.109.137.218", kRadb)));
}

TEST_F(RegistryChainTest, EachLookupStartsWithTheReferFlagDown) {
  // APNIC refuses an object but leaves its range and country; ARIN cannot
  // be reached, so its parser never sets the flag in this lookup. A flag
  // left up by an earlier lookup must not make the route "ARIN's range".
  servers.Answer(kApnic, Reply::Send("%\n%\ninetnum:      44.0.0.0 - 44.127.255.255\n"
                                     "country:      US\n"
                                     "descr:        Not allocated by APNIC\n"));
  servers.Answer(kRadb, {Real(kRadbRoutes), Reply::Send(kRadbMaintainer)});
  Settings settings = servers.MakeSettings();
  settings.server(kArin).port = testing::RefusingPort(RegistryServers::Host(kArin));
  detail::LookupSession session(settings);
  session.results.arin_block = detail::ArinBlock::kTopLevel;
  EXPECT_EQ(detail::GetIPInfo(session, u"44.30.122.9"), u"OK");
  EXPECT_EQ(detail::EncodeUtf8(session.WhoisServer), RegistryServers::Host(kRadb));
  EXPECT_EQ(detail::EncodeUtf8(session.results.organization_japanese),
            "Amateur Radio Digital Communications");
  EXPECT_THAT(servers[kRadb].Queries(), ElementsAre("44.30.122.9", "MAINT-ARDC"));
}

TEST_F(RegistryChainTest, NobodyAnswers) {
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("192.0.2.1"), "NotFound");
  EXPECT_EQ(who.WhoisServer(), "");
  // Both ends are empty and only the separator between them is left.
  EXPECT_EQ(who.IPRange(), " ～ ");
  EXPECT_EQ(who.Country(), "Unknown Country");
  EXPECT_THAT(servers.Exchanges(), ElementsAreArray(AskedInTurn("192.0.2.1", kRadb)));
}

TEST_F(RegistryChainTest, RadbRouteWithoutACountryIsNoAnswer) {
  servers.Answer(kRadb, {Real(kRadbRoutes), Reply::Send(kRadbMaintainer)});
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("44.30.122.9"), "NotFound");
  // No registry left a country, so the result is NotFound, but the fields already read are not
  // cleared.
  EXPECT_EQ(who.Organization(), "Amateur Radio Digital Communications");
  EXPECT_THAT(servers[kRadb].Queries(), ElementsAre("44.30.122.9", "MAINT-ARDC"));
}

TEST_F(RegistryChainTest, EmptyAddressAsksNobody) {
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo(""), "Request String Not found");
  EXPECT_TRUE(servers.Exchanges().empty());
  // The header carries an empty address between its blanks, and no closing banner follows.
  EXPECT_EQ(who.WhoisLogs(),
            "************************* Whois Request Start IP-Address :  "
            "*************************<br><br>");
}

TEST_F(RegistryChainTest, AddressWithAControlCharacterAsksNobody) {
  Who who(servers.MakeSettings());
  // Takes the place of "<br>" in the transcript, so the two line ends show as "||" below.
  who.FeedChar("|");
  // The literal is split after \x07, as the hex escape would otherwise run on into the "1". The
  // address with an embedded NUL is given its length, 7 + 1 + 1 = 9, or it would end before the
  // NUL and be a plain address. A query is closed by CR LF, so text behind a line end inside the
  // address would reach a server as a second line.
  for (const std::string& address :
       {std::string("1.2.3.4\r\nhelp"), std::string("1.2.3.4\r\n-i mnt-by EVIL"),
        std::string("\x1b]0;x\x07" "1.2.3.4"), std::string("1.2.3.4\t"),
        std::string("1.2.3.4\x7f"), std::string("1.2.3.4\0x", 9), std::string("\n")}) {
    EXPECT_EQ(who.GetIPInfo(address), "Invalid Request String");
    EXPECT_EQ(who.WhoisServer(), "");
    // As for an empty address: the header entry and the closing one.
    EXPECT_EQ(who.WhoisLogs(), "************************* Whois Request Start IP-Address : " +
                                   address + " *************************||");
  }
  EXPECT_TRUE(servers.Exchanges().empty());
  for (Registry r : {kJpnic, kKrnic, kApnic, kArin, kRipe, kLacnic, kRadb}) {
    // Not even a connection may be opened, which the list of exchanges alone would not show.
    EXPECT_EQ(servers[r].ConnectionCount(), 0U);
  }
}

TEST_F(RegistryChainTest, RequestStartEntryCountsAgainstTheTranscriptBound) {
  Settings settings = servers.MakeSettings();
  settings.transcript_size_limit = 1000;
  Who who(settings);
  // Twice the bound of 1000 by itself, so the start entry with this address cannot be kept whole.
  const std::string address(2000, '1');
  who.GetIPInfo(address);
  EXPECT_LE(who.WhoisLogs().size(), settings.transcript_size_limit);
  EXPECT_THAT(who.WhoisLogs(), Not(HasSubstr(address)));
}

TEST_F(RegistryChainTest, ABoundOfNoneKeepsNoTranscriptAndTheSameAnswer) {
  // A reply that gives no answer, so the lookup has passed through KRNIC before APNIC ends it.
  servers.Answer(kKrnic, Reply::Send("no record here\n"));
  servers.Answer(kApnic, Real("real/apnic/ipwhois-210.107.73.73-kr-with-krnic-mirror.txt"));
  Settings none = servers.MakeSettings();
  none.transcript_size_limit = 0;
  Who keeping(servers.MakeSettings());
  Who keeping_none(none);
  EXPECT_EQ(keeping.GetIPInfo("210.107.73.73"), "OK");
  EXPECT_EQ(keeping_none.GetIPInfo("210.107.73.73"), "OK");
  EXPECT_EQ(keeping_none.WhoisLogs(), "");
  EXPECT_NE(keeping.WhoisLogs(), "");
  // Compared with the lookup that keeps its transcript, since the bound may change the transcript
  // and nothing else.
  EXPECT_EQ(keeping_none.WhoisServer(), keeping.WhoisServer());
  EXPECT_EQ(keeping_none.Organization(), keeping.Organization());
  EXPECT_EQ(keeping_none.IPRange(), keeping.IPRange());
  EXPECT_EQ(keeping_none.Country(), keeping.Country());
}

TEST_F(RegistryChainTest, ACutTranscriptIsKnown) {
  servers.Answer(kApnic, Real("real/apnic/ipwhois-210.107.73.73-kr-with-krnic-mirror.txt"));
  struct Case {
    const char* name;
    std::size_t limit;
    bool cut;
  };
  const Case cases[] = {
      {"a bound below the answer", 1000, true},
      {"the default bound", Settings{}.transcript_size_limit, false},
      {"a bound of none keeps none, and cuts nothing", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = servers.MakeSettings();
    settings.transcript_size_limit = c.limit;
    Who who(settings);
    EXPECT_FALSE(who.WhoisLogsCut());
    EXPECT_EQ(who.GetIPInfo("210.107.73.73"), "OK");
    EXPECT_EQ(who.WhoisLogsCut(), c.cut);
    // The next lookup's transcript is judged on its own.
    EXPECT_EQ(who.GetIPInfo(""), "Request String Not found");
    EXPECT_FALSE(who.WhoisLogsCut());
  }
}

TEST_F(RegistryChainTest, AnAddressThatDoesNotReadTakesNoRange) {
  // RIPE answers a block whatever it is asked.
  servers.Answer(kRipe, Reply::Send("%\n%\n%\ninetnum: 1.2.3.0 - 1.2.3.255\n"
                                    "descr: Example\ncountry: RS\n"));
  for (const std::string address : {"example.com", "1.2.3"}) {
    SCOPED_TRACE(address);
    testing::WorkDir dir;
    Who who(servers.MakeSettings());
    who.FileLog(kTrue);
    EXPECT_EQ(who.GetIPInfo(address), "NotFound");
    EXPECT_EQ(who.WhoisServer(), "");
    EXPECT_THAT(dir.Read("WhoisTrace.txt"),
                HasSubstr("Reply not taken: range 1.2.3.0 - 1.2.3.255 does not hold IP Address:" +
                          address + "\r\n"));
  }
}

TEST_F(RegistryChainTest, AddressIsSentAsGiven) {
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo(" 192.0.2.1 "), "NotFound");
  // Bytes that are not UTF-8 go out as what code page 932 makes of them.
  EXPECT_EQ(who.GetIPInfo("192.0.2.\xff"), "NotFound");
  // The blanks around the address go out untouched, with CR LF added.
  EXPECT_THAT(servers[kJpnic].RawQueries(), ElementsAre(" 192.0.2.1 \r\n", "192.0.2.?\r\n"));
}

TEST_F(RegistryChainTest, JpnicBusyEveryTimeEndsWithRetryOver) {
  servers.Answer(kJpnic, JpnicBusy());
  Who who(servers.MakeSettings());
  who.AllLog(kTrue);
  const std::string retry_over = "127.0.0.2 Retry Count Over IP Address:192.0.2.1";
  EXPECT_EQ(who.GetIPInfo("192.0.2.1"), retry_over);
  EXPECT_EQ(who.WhoisServer(), "");
  // The first attempt and ten retries, all to JPNIC; no other registry is asked after them.
  EXPECT_EQ(servers.Exchanges(), std::vector<Exchange>(11, Ex(kJpnic, "192.0.2.1")));
  const std::string logs = who.WhoisLogs();
  EXPECT_THAT(logs, HasSubstr("<br>" + retry_over + "<br><br>"));
  // Running out of retries leaves the lookup before the closing banner is written.
  EXPECT_THAT(logs, Not(HasSubstr("Whois Request End")));
}

TEST_F(RegistryChainTest, FailedConnectionsAndBusyRepliesShareOneCounter) {
  // Nine resets are one short of the ten failures that move on to KRNIC. With a busy reply after
  // them the lookup ends at 11 exchanges, the same number as for busy replies alone, so the
  // failures were counted in.
  std::vector<Reply> replies(9, Reply::Reset());
  replies.push_back(JpnicBusy());
  servers.Answer(kJpnic, replies);
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("192.0.2.1"), "127.0.0.2 Retry Count Over IP Address:192.0.2.1");
  EXPECT_EQ(servers.Exchanges(), std::vector<Exchange>(11, Ex(kJpnic, "192.0.2.1")));
}

TEST_F(RegistryChainTest, TenFailedExchangesMoveOnToKrnic) {
  std::vector<Reply> replies(10, Reply::Reset());
  // A good JPNIC answer as the eleventh reply: if JPNIC were asked once more, the lookup would end
  // there and not at KRNIC.
  replies.push_back(Real("real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin"));
  servers.Answer(kJpnic, replies);
  servers.Answer(kKrnic, Real("real/krnic/idx76299059178-211.222.66.x-oldest-format-fragment.txt"));
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("211.222.66.130"), "OK");
  EXPECT_EQ(who.WhoisServer(), "127.0.0.3");
  std::vector<Exchange> expected(10, Ex(kJpnic, "211.222.66.130"));
  expected.push_back(Ex(kKrnic, "211.222.66.130"));
  EXPECT_EQ(servers.Exchanges(), expected);
}

TEST_F(RegistryChainTest, RefusedConnectionsAreGivenUpAfterTenAttempts) {
  Settings settings = servers.MakeSettings();
  settings.server(kJpnic).port = testing::RefusingPort(RegistryServers::Host(kJpnic));
  servers.Answer(kKrnic, Real("real/krnic/idx76299059178-211.222.66.x-oldest-format-fragment.txt"));
  Who who(settings);
  who.AllLog(kTrue);
  EXPECT_EQ(who.GetIPInfo("211.222.66.130"), "OK");
  EXPECT_EQ(who.WhoisServer(), "127.0.0.3");
  const std::string logs = who.WhoisLogs();
  const std::size_t jpnic = logs.find(Banner(kJpnic, " Start"));
  const std::size_t krnic = logs.find(Banner(kKrnic, " Start"));
  ASSERT_NE(jpnic, std::string::npos);
  ASSERT_NE(krnic, std::string::npos);
  // Each refusal is known at once, with its text.
  const std::string refused = "connect:接続が拒否された。<br>";
  int failures = 0;
  // Counts between the two start banners. After the last failure find gives a later place or npos,
  // which is the largest size_t, and both end the loop.
  for (std::size_t at = logs.find(refused, jpnic); at < krnic; at = logs.find(refused, at + 1)) {
    ++failures;
  }
  EXPECT_EQ(failures, 10);
  // Refused attempts reach no server, so only KRNIC's exchange is listed here, while the Who
  // counts every attempt: 10 refused and 1 answered make 11.
  EXPECT_THAT(servers.Exchanges(), ElementsAre(Ex(kKrnic, "211.222.66.130")));
  EXPECT_EQ(who.ExchangesMade(), 11);
  EXPECT_EQ(who.ExchangesAnswered(), 1);
  EXPECT_EQ(who.FirstFailure(), "connect:接続が拒否された。");
}

TEST_F(RegistryChainTest, JpnicReplyOfUnknownFormEndsWithItsErrorText) {
  // A range list without a range line on line 6 or line 8.
  servers.Answer(kJpnic, Reply::Send("a\nb\nc\nd\ne\nsomething else\nf\ng\nline eight\n"));
  Who who(servers.MakeSettings());
  who.AllLog(kTrue);
  EXPECT_EQ(who.GetIPInfo("192.0.2.1"),
            "Invalid data JPNIC (Other) \"line eight\" (Request IP:192.0.2.1)");
  // One exchange: a reply of unknown form is neither retried nor passed on to KRNIC.
  EXPECT_THAT(servers.Exchanges(), ElementsAre(Ex(kJpnic, "192.0.2.1")));
  EXPECT_THAT(who.WhoisLogs(), Not(HasSubstr("Whois Request End")));
}

}  // namespace
}  // namespace ardelink
