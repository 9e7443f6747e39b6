// Lookups of AS numbers through the chain, against loopback registries
// serving real AS replies (ARIN's and LACNIC's for AS278) and replies made
// up in the real layouts: each AS is answered by its holder's server, each
// registry asked in its own query form.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ardelink/as_number.h"
#include "ardelink/lookups.h"
#include "ardelink/special_purpose.h"
#include "ardelink/who.h"
#include "support/fake_whois_server.h"
#include "support/registry_servers.h"
#include "support/test_data.h"
#include "support/work_dir.h"

namespace ardelink {
namespace {

using testing::Iso2022Jp;
using testing::ReadTestData;
using testing::RegistryServers;
using testing::Reply;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Exchange = RegistryServers::Exchange;

// Drives AS lookups end to end at three levels: Who, which walks the registries; Lookups, which
// adds special-purpose numbers, bare numbers and a cache; and AsNumber, which reads the text. A
// test loads replies into RegistryServers, builds its settings from those servers, runs a lookup
// and then compares the results. The list of exchanges is checked as closely as the record, since
// it shows which registries were asked, in which order and with which query. Replies have to be in
// place before the lookup starts, because the servers answer while it runs.
Reply Data(std::string_view path) { return Reply::Send(ReadTestData(path)); }

// The order in which the chain is expected to ask. AFRINIC is left out on purpose: it is reached
// when ARIN's reply names it, so tests that involve it have to add it by hand.
const std::vector<Registry> kChainOrder = {Registry::kJpnic, Registry::kKrnic, Registry::kApnic,
                                           Registry::kArin,  Registry::kRipe,  Registry::kLacnic,
                                           Registry::kRadb};

// What each registry is sent for the AS.
std::string AsQuery(Registry r, std::uint32_t number) {
  // Built from the parsed number, not from the text asked, so "as9318" is still expected on the
  // wire as "AS9318". For 2497 this gives "a 2497" for ARIN, "--no-personal AS2497" for RIPE and
  // "AS2497" for the others.
  const std::string digits = std::to_string(number);
  if (r == Registry::kArin) return "a " + digits;
  if (r == Registry::kRipe) return "--no-personal AS" + digits;
  return "AS" + digits;
}

// One query per registry, in the order given. It is compared with ElementsAreArray, so a skipped,
// repeated or reordered turn fails the test.
std::vector<Exchange> Asked(std::uint32_t number, const std::vector<Registry>& registries) {
  std::vector<Exchange> out;
  for (Registry r : registries) out.push_back({r, AsQuery(r, number)});
  return out;
}

// The part of the chain up to and including the given registry: kApnic gives JPNIC, KRNIC, APNIC.
// A registry outside kChainOrder, such as AFRINIC, never matches and would give the whole chain,
// so such a case spells out its own list.
std::vector<Registry> UpTo(Registry last) {
  std::vector<Registry> out;
  for (Registry r : kChainOrder) {
    out.push_back(r);
    if (r == last) break;
  }
  return out;
}

// One lookup and all that is expected of it. The text asked and the number are kept apart because
// the first is what a user types and the second is what the expected queries are built from.
struct AsCase {
  const char* name;
  std::string asked;
  std::uint32_t number;
  // A function instead of a single reply, since some cases load two servers. It runs inside the
  // test, so the data files are read there and not when the cases are listed.
  std::function<void(RegistryServers&)> serve;
  Registry answered_by;
  std::string organization_jp;
  std::string organization_en;
  std::string as_name;
  std::string country_code;
  std::string abuse_email;
  std::vector<Registry> registries;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages;
// without it the struct would be dumped as raw bytes.
void PrintTo(const AsCase& c, std::ostream* out) { *out << c.name; }

// Each case gets its own fixture and so fresh servers, which keeps the exchanges of one case out
// of the next.
class AsHolders : public ::testing::TestWithParam<AsCase> {
 protected:
  RegistryServers servers;
};

TEST_P(AsHolders, AnsweredByTheHolder) {
  const AsCase& c = GetParam();
  c.serve(servers);
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetASInfo(c.asked), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(c.answered_by));
  EXPECT_EQ(who.Organization(), c.organization_jp);
  // Switches which name Organization() returns without a new lookup, so both names come from the
  // same answer. For AS2497 the Japanese name gives way to the English one; cases whose reply has
  // one name expect it both times.
  who.OrgJapan(kFalse);
  EXPECT_EQ(who.Organization(), c.organization_en);
  EXPECT_EQ(who.ASName(), c.as_name);
  EXPECT_EQ(who.CountryCode(), c.country_code);
  EXPECT_EQ(who.AbuseEmail(), c.abuse_email);
  // An AS answer has no address range, so both ends have to stay empty even though the same object
  // also serves address lookups.
  EXPECT_EQ(who.RangeStart(), "");
  EXPECT_EQ(who.RangeEnd(), "");
  EXPECT_THAT(servers.Exchanges(), ElementsAreArray(Asked(c.number, c.registries)));
}

// Registries ahead of the holder are mostly given no reply, yet they still appear in the expected
// exchanges: a turn without an answer moves the chain on instead of ending it.
std::vector<AsCase> Holders() {
  return {
      {"JpnicInJapanese", "AS2497", 2497,
       [](RegistryServers& s) {
         s.Answer(Registry::kJpnic,
                  Reply::Send(Iso2022Jp(ReadTestData("made-up/jpnic-AS2497-ja.txt"))));
       },
       Registry::kJpnic, "株式会社インターネットイニシアティブ", "Internet Initiative Japan Inc.",
       "IIJ", "JP", "abuse@iij.ad.jp", UpTo(Registry::kJpnic)},
      {"Kisa", "as9318", 9318,
       [](RegistryServers& s) { s.Answer(Registry::kKrnic, Data("made-up/krnic-AS9318-kisa.txt")); },
       Registry::kKrnic, "SK Broadband Co Ltd", "SK Broadband Co Ltd", "SKB-AS", "KR",
       "ip-adm@skbroadband.com", UpTo(Registry::kKrnic)},
      {"ApnicWithItsOrganisation", "AS4608", 4608,
       [](RegistryServers& s) { s.Answer(Registry::kApnic, Data("made-up/apnic-AS4608-aut-num.txt")); },
       Registry::kApnic, "Asia Pacific Network Information Centre",
       "Asia Pacific Network Information Centre", "APNIC-SERVICES", "AU", "helpdesk@apnic.net",
       UpTo(Registry::kApnic)},
      {"ArinOwnAs", "AS10745", 10745,
       [](RegistryServers& s) { s.Answer(Registry::kArin, Data("made-up/arin-AS10745-own.txt")); },
       Registry::kArin, "American Registry for Internet Numbers",
       "American Registry for Internet Numbers", "ARIN-ASH-CHA", "US", "abuse@arin.net",
       UpTo(Registry::kArin)},
      {"RipeAfterApnicsPlaceholder", "AS3333", 3333,
       [](RegistryServers& s) {
         // APNIC does reply here, but with a placeholder block and not a record of the AS. The
         // lookup has to pass over it and go on through ARIN to RIPE.
         s.Answer(Registry::kApnic, Data("made-up/apnic-AS3333-as-block-placeholder.txt"));
         s.Answer(Registry::kRipe, Data("made-up/ripe-AS3333-aut-num.txt"));
       },
       Registry::kRipe, "Reseaux IP Europeens Network Coordination Centre (RIPE NCC)",
       "Reseaux IP Europeens Network Coordination Centre (RIPE NCC)", "RIPE-NCC-AS", "NL",
       "abuse@ripe.net", UpTo(Registry::kRipe)},
      {"LacnicAfterArinHandsOn", "AS278", 278,
       [](RegistryServers& s) {
         // ARIN's reply points to LACNIC, but the chain keeps its order: RIPE is still asked in
         // between, as UpTo(kLacnic) includes it.
         s.Answer(Registry::kArin, Data("real/asn/arin/unam-AS278-lacnic-handed-on.txt"));
         s.Answer(Registry::kLacnic, Data("real/asn/lacnic/unam-AS278-unam.txt"));
       },
       Registry::kLacnic, "Universidad Nacional Autonoma de Mexico",
       "Universidad Nacional Autonoma de Mexico", "", "MX", "nic@UNAM.MX",
       UpTo(Registry::kLacnic)},
      {"AfrinicWhenArinNamesIt", "AS37578", 37578,
       [](RegistryServers& s) {
         // Unlike the LACNIC case, this reply changes the route: AFRINIC is asked straight after
         // ARIN, and RIPE, LACNIC and RADB are not asked. The holder and country must come from
         // AFRINIC's record (KE), not from ARIN's (MU).
         s.Answer(Registry::kArin, Reply::Send("ASNumber:       37578\n"
                                               "ASName:         AFRINIC-37578\n\n"
                                               "OrgName:        African Network Information Center\n"
                                               "OrgId:          AFRINIC\n"
                                               "Country:        MU\n"));
         s.Answer(Registry::kAfrinic, Reply::Send("aut-num:        AS37578\n"
                                                  "as-name:        TESPOK\n"
                                                  "descr:          KIXP Nairobi\n"
                                                  "country:        KE\n"
                                                  "source:         AFRINIC\n"));
       },
       Registry::kAfrinic, "KIXP Nairobi", "KIXP Nairobi", "TESPOK", "KE", "",
       {Registry::kJpnic, Registry::kKrnic, Registry::kApnic, Registry::kArin, Registry::kAfrinic}},
  };
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and hold only characters GoogleTest accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Registries, AsHolders, ::testing::ValuesIn(Holders()),
                         [](const ::testing::TestParamInfo<AsCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(AsChain, AnAsNoRegistryHoldsIsNotFoundAfterSevenTurns) {
  RegistryServers servers;
  servers.Answer(Registry::kApnic, Data("made-up/apnic-AS3333-as-block-placeholder.txt"));
  servers.Answer(Registry::kArin, Data("real/asn/arin/unam-AS278-lacnic-handed-on.txt"));
  Who who(servers.MakeSettings());
  // The replies name other numbers: no registry holds this one.
  EXPECT_EQ(who.GetASInfo("AS3333"), "NotFound");
  // After a failed lookup no server is named, though two of them did send replies.
  EXPECT_EQ(who.WhoisServer(), "");
  EXPECT_THAT(servers.Exchanges(), ElementsAreArray(Asked(3333, kChainOrder)));
}

// A busy JPNIC is asked again as for addresses; the transcript keeps the
// turn's banner and the reply, and the AS's own query line.
TEST(AsChain, ABusyJpnicIsAskedAgainAndTheTranscriptKeepsTheTurns) {
  RegistryServers servers;
  // The replies are served in turn: the busy notice to the first query, the record to the second.
  servers.Answer(Registry::kJpnic, {testing::JpnicBusy(), Reply::Send(Iso2022Jp(ReadTestData(
                                                               "made-up/jpnic-AS2497-ja.txt")))});
  Who who(servers.MakeSettings());
  who.AllLog(kTrue);
  who.FeedChar("\n");
  EXPECT_EQ(who.GetASInfo("AS2497"), "OK");
  EXPECT_THAT(servers[Registry::kJpnic].Queries(), ElementsAreArray({"AS2497", "AS2497"}));
  const std::string logs = who.WhoisLogs();
  EXPECT_THAT(logs, ::testing::HasSubstr("127.0.0.2 Start"));
  EXPECT_THAT(logs, ::testing::HasSubstr("[AS名]                       IIJ"));
  // The busy turn counts as an exchange too, so one answered lookup gives 2.
  EXPECT_EQ(who.ExchangesMade(), 2);
}

// The trace names the AS, its name, the holder and the country where an
// address lookup names the range.
TEST(AsChain, TheTraceHoldsTheResultLineOfTheAs) {
  // Declared before the Who object so that the directory the trace is read from exists before the
  // lookup writes it and is still there when Who is destroyed.
  testing::WorkDir dir;
  RegistryServers servers;
  servers.Answer(Registry::kArin, Data("made-up/arin-AS10745-own.txt"));
  Who who(servers.MakeSettings());
  who.FileLog(kTrue);
  EXPECT_EQ(who.GetASInfo("AS10745"), "OK");
  const std::string trace = dir.Read("WhoisTrace.txt");
  EXPECT_THAT(trace, ::testing::HasSubstr(
                         "AS10745:(ARIN-ASH-CHA) American Registry for Internet Numbers (US)\r\n"));
  EXPECT_THAT(trace, ::testing::HasSubstr("127.0.0.5 Start"));
}

// Every registry gives the same odd reply: the lookup ends with a status of
// the chain, and only a whole record of the AS is an answer.
TEST(AsChain, OddRepliesFromEveryRegistryEndAsTheChainEnds) {
  struct Case {
    const char* name;
    std::string reply;
    std::string status;
    std::string organization;
  };
  const std::string huge(1 << 20, 'A');
  // What decides between the statuses is an aut-num equal to AS2497 together with a non-empty
  // as-name: "EmptyAsName" has a descr and still fails, while a lone control character as the name
  // passes with no organization. The last reply gives its length, 29, because a string built from
  // the bare literal would stop at the NUL after 15 characters.
  const std::vector<Case> cases = {
      {"EmptyReply", "", "NotFound", ""},
      {"KeysWithoutValues",
       "aut-num:\nas-name:\nASNumber:\nAutonomous System Information:\n[AS番号]\n"
       "AS Number :\n",
       "NotFound", ""},
      {"AnotherAs", "aut-num: AS2498\nas-name: OTHER\nASNumber: 2498\nowner: Other\n",
       "NotFound", ""},
      {"AsBlockBeside", "ASNumber: 2497 -\nASNumber: - 2497\n", "NotFound", ""},
      {"EmptyAsName", "aut-num: AS2497\nas-name:\ndescr: Nobody\n", "NotFound", ""},
      {"CutAbuseLine",
       "% Abuse contact for 'AS2497' is 'abuse@\n\naut-num: AS2497\nas-name: X\n"
       "descr: Holder\nabuse-c: SELF\n\nnic-hdl: SELF\n",
       "OK", "Holder"},
      {"HugeLine", "aut-num: AS2497 " + huge + "\n", "NotFound", ""},
      // A line ends at its NUL; the AS's name is what the registry wrote.
      {"NulsAndControls", std::string("aut-num: AS2497\0\x01\nas-name: \x7f\n", 29), "OK", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegistryServers servers;
    for (Registry r : kChainOrder) servers.Answer(r, Reply::Send(c.reply));
    // AFRINIC is not in kChainOrder, so it is loaded separately to give the same reply if the
    // chain turns to it.
    servers.Answer(Registry::kAfrinic, Reply::Send(c.reply));
    Who who(servers.MakeSettings());
    EXPECT_EQ(who.GetASInfo("AS2497"), c.status);
    EXPECT_EQ(who.Organization(), c.organization);
    // An upper bound, since a case that ends OK stops early; no odd reply may make the chain run
    // longer than its seven turns.
    EXPECT_LE(servers.Exchanges().size(), kChainOrder.size());
  }
}

// The number has to fit 32 bits: 4294967295 is the largest, so AS4294967296 is refused. An address
// is refused here as well, and empty text has a status of its own.
TEST(AsChain, TextThatIsNoAsNumberIsSentNowhere) {
  RegistryServers servers;
  Who who(servers.MakeSettings());
  for (const char* text : {"AS", "AS-1", "AS99999999999", "ASx", "AS4294967296", "192.0.2.1"}) {
    EXPECT_EQ(who.GetASInfo(text), "Invalid Request String") << text;
  }
  EXPECT_EQ(who.GetASInfo(""), "Request String Not found");
  EXPECT_THAT(servers.Exchanges(), IsEmpty());
}

TEST(AsNumberText, ReadsTheFormsTakenAndNothingElse) {
  struct Case {
    std::string text;
    AsNumber::Bare bare;
    std::optional<std::uint32_t> number;
  };
  const AsNumber::Bare kNot = AsNumber::Bare::kNotTaken;
  const AsNumber::Bare kBare = AsNumber::Bare::kTaken;
  // "2497" is listed twice to show that only the bare setting decides whether plain digits are
  // read. Leading zeros are dropped, so AS02497 is 2497, and both 0 and 4294967295 are accepted.
  const std::vector<Case> cases = {
      {"AS2497", kNot, 2497},         {"as2497", kNot, 2497},
      {"aS0", kNot, 0},               {"AS4294967295", kNot, 4294967295u},
      {"AS02497", kNot, 2497},        {"2497", kNot, std::nullopt},
      {"2497", kBare, 2497},          {"AS4294967296", kNot, std::nullopt},
      {"AS99999999999", kBare, std::nullopt}, {"AS", kBare, std::nullopt},
      {"AS-1", kBare, std::nullopt},  {"ASx", kBare, std::nullopt},
      {"AS 2497", kBare, std::nullopt}, {"", kBare, std::nullopt},
      {"-1", kBare, std::nullopt},    {"AS1.2", kBare, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto as = AsNumber::Parse(c.text, c.bare);
    // Has to stop the test on a mismatch, because the checks below read both optionals.
    ASSERT_EQ(as.has_value(), c.number.has_value()) << c.text;
    if (as) {
      EXPECT_EQ(as->number(), *c.number) << c.text;
      EXPECT_EQ(as->ToString(), "AS" + std::to_string(*c.number)) << c.text;
    }
  }
}

// JPNIC holds the record of AS2497 and the other servers are given nothing, so any other ordinary
// number ends unanswered.
class AsLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    servers.Answer(Registry::kJpnic,
                   Reply::Send(Iso2022Jp(ReadTestData("made-up/jpnic-AS2497-ja.txt"))));
  }
  LookupConfig Config() {
    LookupConfig config;
    config.settings = servers.MakeSettings();
    // The servers are on loopback; the AS numbers are what is special here.
    config.settings.ask_special = false;
    return config;
  }
  // As fixture members, the servers and the directory outlive the Lookups objects made in the test
  // bodies, whose settings point at them.
  RegistryServers servers;
  testing::WorkDir dir;
};

TEST_F(AsLookups, AnAsIsLookedUpAsOneAndItsRecordCarriesTheHolder) {
  Lookups lookups(Config());
  const Record record = lookups.LookUp(" as2497 ");
  EXPECT_EQ(record.status, LookupStatus::kOk);
  // The record keeps the text exactly as given, spaces included, while the query holds the
  // normalized form.
  EXPECT_EQ(record.address, " as2497 ");
  EXPECT_EQ(record.query, "AS2497");
  EXPECT_EQ(record.organization_jp, "株式会社インターネットイニシアティブ");
  EXPECT_EQ(record.organization_en, "Internet Initiative Japan Inc.");
  EXPECT_EQ(record.as_name, "IIJ");
  EXPECT_EQ(record.country_code, "JP");
  EXPECT_EQ(record.abuse_email, "abuse@iij.ad.jp");
  EXPECT_EQ(record.whois_server, RegistryServers::Host(Registry::kJpnic));
  EXPECT_EQ(record.range_start, "");
  EXPECT_TRUE(IsAsRecord(record));
  // An AS has no range to show.
  EXPECT_EQ(RangeText(record), "");
  EXPECT_THAT(servers.Exchanges(), ElementsAreArray(Asked(2497, UpTo(Registry::kJpnic))));
}

TEST_F(AsLookups, StatusesOfTextsThatLookLikeAsNumbers) {
  struct Case {
    std::string text;
    bool asn;
    LookupStatus status;
    std::string organization;
  };
  // The numbers sit on the edges of their blocks: 65534 is still private use while 65535 is
  // reserved, and likewise 4294967294 and 4294967295. The asn flag matters only for plain digits:
  // "64512" is read with it, "2497" is refused without it.
  const std::vector<Case> cases = {
      {"AS4294967294", false, LookupStatus::kSpecialPurpose, "Private-Use"},
      {"AS64512", false, LookupStatus::kSpecialPurpose, "Private-Use"},
      {"AS65534", false, LookupStatus::kSpecialPurpose, "Private-Use"},
      {"AS64496", false, LookupStatus::kSpecialPurpose, "Documentation"},
      {"AS65551", false, LookupStatus::kSpecialPurpose, "Documentation"},
      {"AS23456", false, LookupStatus::kSpecialPurpose, "AS_TRANS"},
      {"AS0", false, LookupStatus::kSpecialPurpose, "Reserved"},
      {"AS65535", false, LookupStatus::kSpecialPurpose, "Reserved"},
      {"AS4294967295", false, LookupStatus::kSpecialPurpose, "Reserved"},
      {"64512", true, LookupStatus::kSpecialPurpose, "Private-Use"},
      {"AS", false, LookupStatus::kInvalidAddress, ""},
      {"AS-1", false, LookupStatus::kInvalidAddress, ""},
      {"AS99999999999", true, LookupStatus::kInvalidAddress, ""},
      {"ASx", true, LookupStatus::kInvalidAddress, ""},
      {"2497", false, LookupStatus::kInvalidAddress, ""},
  };
  for (const Case& c : cases) {
    LookupConfig config = Config();
    config.asn = c.asn;
    Lookups lookups(config);
    const Record record = lookups.LookUp(c.text);
    EXPECT_EQ(record.status, c.status) << c.text;
    EXPECT_EQ(record.organization_en, c.organization) << c.text;
    if (c.status == LookupStatus::kSpecialPurpose) {
      // The block of numbers stands for the range.
      EXPECT_EQ(RangeText(record).empty(), false) << c.text;
    }
  }
  // The servers are shared by the whole loop, so this one check covers every case: special and
  // invalid texts are settled without asking a registry.
  EXPECT_THAT(servers.Exchanges(), IsEmpty());
}

TEST_F(AsLookups, BareNumbersAreAsNumbersWhenTaken) {
  LookupConfig config = Config();
  config.asn = true;
  Lookups lookups(config);
  const Record record = lookups.LookUp("2497");
  EXPECT_EQ(record.status, LookupStatus::kOk);
  EXPECT_EQ(record.query, "AS2497");
  EXPECT_EQ(record.as_name, "IIJ");
  // An address is still an address.
  EXPECT_EQ(lookups.LookUp("192.0.2.1").status, LookupStatus::kSpecialPurpose);
}

// JPNIC does send a record here, but it is the one for AS2497, so it must not be taken as the
// answer for AS3333.
TEST_F(AsLookups, AnUnheldAsEndsNotFound) {
  Lookups lookups(Config());
  EXPECT_EQ(lookups.LookUp("AS3333").status, LookupStatus::kNotFound);
}

TEST_F(AsLookups, TheCacheKeepsAnAsAnswerUnderItsAs) {
  LookupConfig config = Config();
  config.cache = std::make_shared<AnswerCache>((dir.path() / "answers.sqlite").string());
  {
    // Destroyed before the second Lookups is made, so the repeated answer can only come through
    // the cache that both share by way of the config.
    Lookups first(config);
    EXPECT_EQ(first.LookUp("AS2497").status, LookupStatus::kOk);
  }
  // Counted after the first lookup; an unchanged count later shows that the second one sent
  // nothing.
  const std::size_t asked = servers.Exchanges().size();
  Lookups second(config);
  const Record again = second.LookUp("as2497");
  EXPECT_EQ(again.status, LookupStatus::kOk);
  EXPECT_TRUE(again.cached);
  EXPECT_EQ(again.as_name, "IIJ");
  EXPECT_EQ(again.abuse_email, "abuse@iij.ad.jp");
  EXPECT_EQ(servers.Exchanges().size(), asked);
  // Looks in the cache directly: the entry is filed under the normalized "AS2497" and a key made
  // from the server settings, which is why "as2497" found it above.
  const auto kept = config.cache->Find("AS2497", AnswerCache::ServersKey(config.settings),
                                       AnswerCache::kDefaultMaxAge);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->organization_en, "Internet Initiative Japan Inc.");
}

}  // namespace
}  // namespace ardelink
