// The lookup object: defaults, options, properties and the result state it
// keeps apart from every other object's.

#include "ardelink/who.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "support/fake_whois_server.h"
#include "support/registry_servers.h"
#include "support/reply_fixture.h"
#include "support/work_dir.h"

namespace ardelink {
namespace {

using testing::Iso2022Jp;
using testing::ReadTestData;
using testing::RegistryServers;
using testing::Reply;
using testing::WorkDir;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Runs lookups against local fake registry servers and checks what a Who object reports
// afterwards. The fixture gives JPNIC and KRNIC one captured reply each, MakeSettings points an
// object at those servers, and GetIPInfo asks the registries in turn until one answers.
// Properties, transcript and public parsers are then read from the same object, so a check depends
// on the last lookup that object made. Some tests run another object's lookup in between to show
// that nothing is shared.
constexpr char kJpnicAnswer[] = "real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin";
constexpr char kKrnicAnswer[] = "real/krnic/idx76299059178-211.222.66.x-oldest-format-fragment.txt";
constexpr char kJpnicOrgJp[] = "社団法人 日本ネットワークインフォメーションセンター";
constexpr char kJpnicOrgEn[] = "Japan Network Information Center";

// Every LF of the LF-only text replaced by `feed`.
std::string ReplaceLf(const std::string& text, const std::string& feed) {
  // The input must hold no CR: with CR LF as the feed, a line already ending in CR LF would come
  // out as CR CR LF.
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += feed;
    } else {
      out += c;
    }
  }
  return out;
}

class WhoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    servers.Hold(Registry::kJpnic, "192.41.192.", Reply::Send(ReadTestData(kJpnicAnswer)));
    servers.Hold(Registry::kKrnic, "211.222.66.", Reply::Send(ReadTestData(kKrnicAnswer)));
  }
  // JPNIC holds 192.41.192.0/24, KRNIC 211.222.66.128/25.
  RegistryServers servers;
};

TEST(WhoFreshThread, PropertiesBeforeAnyLookup) {
  // A new thread has no earlier lookup behind it that could have left state. Without a result the
  // range is the bare separator between two empty ends, and Country gives a text although
  // CountryCode is empty.
  std::thread([] {
    Who who;
    EXPECT_EQ(who.Organization(), "");
    EXPECT_EQ(who.IPRange(), " ～ ");
    EXPECT_EQ(who.Country(), "Unknown Country");
    EXPECT_EQ(who.WhoisServer(), "");
    EXPECT_EQ(who.WhoisLogs(), "");
    EXPECT_EQ(who.RangeStart(), "");
    EXPECT_EQ(who.RangeEnd(), "");
    EXPECT_EQ(who.CountryCode(), "");
  }).join();
}

TEST(WhoSettings, DefaultsAreTheProductionServers) {
  // Only settings are read here and no lookup is made, because the default hosts are real
  // registries.
  Who who;
  EXPECT_EQ(who.settings().server(Registry::kJpnic).host, "whois.nic.ad.jp");
  EXPECT_EQ(who.settings().server(Registry::kRadb).port, 43);
  Settings mine;
  mine.server(Registry::kArin).host = "arin.example";
  Who other(mine);
  EXPECT_EQ(other.settings().server(Registry::kArin).host, "arin.example");
}

TEST_F(WhoTest, NewObjectDefaults) {
  WorkDir dir;
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("211.222.66.130"), "OK");
  // Japanese organisation, no trace file, only the last server's transcript
  // and "<br>" after every entry.
  EXPECT_EQ(who.Organization(), "KORNET");
  EXPECT_FALSE(dir.Exists("WhoisTrace.txt"));
  const std::string logs = who.WhoisLogs();
  EXPECT_THAT(logs, StartsWith("# ENGLISH<br><br>KRNIC is not ISP"));
  EXPECT_THAT(logs, Not(HasSubstr("JPNIC")));
  EXPECT_THAT(logs, HasSubstr("Connect ISP Name   : KORNET<br>"));

  EXPECT_EQ(who.GetIPInfo("192.41.192.10"), "OK");
  EXPECT_EQ(who.Organization(), kJpnicOrgJp);
}

TEST_F(WhoTest, OrgJapanChoosesTheName) {
  Who who(servers.MakeSettings());
  ASSERT_EQ(who.GetIPInfo("192.41.192.10"), "OK");
  // No lookup follows the switch, so both names must be kept from the reply and the choice made
  // when Organization is read.
  who.OrgJapan(kFalse);
  EXPECT_EQ(who.Organization(), kJpnicOrgEn);
  who.OrgJapan(1);  // any non-zero value is on
  EXPECT_EQ(who.Organization(), kJpnicOrgJp);
}

TEST_F(WhoTest, OrgJapanOffGivesTheEnglishNameEvenWhenEmpty) {
  // The reply has a field f but no field g, so there is a Japanese name and no English one. With
  // OrgJapan off the result is empty, not a fallback to the Japanese name.
  servers.Hold(Registry::kJpnic, "192.41.193.",
                 Reply::Send(Iso2022Jp("[ banner ]\r\n[ banner ]\r\n[ banner ]\r\n[ banner ]\r\n\r\n"
                                       "Network Information: [ネットワーク情報]\r\n"
                                       "a. [IPネットワークアドレス]     192.41.193.0/24\r\n"
                                       "f. [組織名]                     日本のどこか\r\n")));
  Who who(servers.MakeSettings());
  ASSERT_EQ(who.GetIPInfo("192.41.193.10"), "OK");
  EXPECT_EQ(who.Organization(), "日本のどこか");
  who.OrgJapan(kFalse);
  EXPECT_EQ(who.Organization(), "");
}

// The capture's lines end CR CR LF: the country's code keeps a CR that is
// no part of it.
TEST_F(WhoTest, TheCountryIsNamedByItsCodeWithoutTheLinesEnd) {
  // A CR left on the code would give DO plus CR, which matches neither the bare code nor the entry
  // that supplies the country's name.
  servers.Hold(Registry::kLacnic, "138.36.",
               Reply::Send(ReadTestData("real/lacnic/idx351320131-138.36.27.5-do-abbreviated-cidr.txt")));
  Who who(servers.MakeSettings());
  ASSERT_EQ(who.GetIPInfo("138.36.27.5"), "OK");
  EXPECT_EQ(who.CountryCode(), "DO");
  EXPECT_EQ(who.Country(), "ドミニカ共和国 (DO)");
}

TEST_F(WhoTest, AnOrganisationThatDesignatesAsciiFirstIsReadWithTheLinesAfterIt) {
  // The f line's value is raw bytes because it opens with ESC ( B, which selects ASCII while ASCII
  // is already in force. Test follows, ESC $ B switches to two-byte characters, 0! is the single
  // character 亜, and ESC ( B switches back. The g and m lines are checked as well, since a decoder
  // that lost its place here would garble them.
  servers.Hold(Registry::kJpnic, "192.41.194.",
               Reply::Send(Iso2022Jp("[ banner ]\r\n[ banner ]\r\n[ banner ]\r\n[ banner ]\r\n\r\n"
                                     "Network Information: [ネットワーク情報]\r\n"
                                     "a. [IPネットワークアドレス]     192.41.194.0/24\r\n") +
                           Iso2022Jp("f. [組織名]                     ") +
                           "\x1b(BTest\x1b$B0!\x1b(B\r\n" +
                           Iso2022Jp("g. [Organization]               Test Inc.\r\n"
                                     "m. [管理者連絡窓口]             JP00000000\r\n")));
  Who who(servers.MakeSettings());
  ASSERT_EQ(who.GetIPInfo("192.41.194.10"), "OK");
  EXPECT_EQ(who.Organization(), "Test亜");
  EXPECT_EQ(who.Country(), "日本 (JP)");
  EXPECT_THAT(who.WhoisLogs(), HasSubstr("<br>m. [管理者連絡窓口]             JP00000000<br>"));
  who.OrgJapan(kFalse);
  EXPECT_EQ(who.Organization(), "Test Inc.");
}

TEST_F(WhoTest, AllLogIsOnOnlyAtMinusOne) {
  Who who(servers.MakeSettings());
  const std::string jpnic_banner =
      "************************* 127.0.0.2 Start *************************<br>";
  // AllLog treats 1 as off, unlike OrgJapan, FileLog and LogAppend. JPNIC's banner shows the
  // difference, because JPNIC is asked first and KRNIC gives the answer.
  who.AllLog(1);
  ASSERT_EQ(who.GetIPInfo("211.222.66.130"), "OK");
  EXPECT_THAT(who.WhoisLogs(), Not(HasSubstr(jpnic_banner)));
  who.AllLog(kTrue);
  ASSERT_EQ(who.GetIPInfo("211.222.66.130"), "OK");
  EXPECT_THAT(who.WhoisLogs(), HasSubstr(jpnic_banner));
}

TEST_F(WhoTest, FileLogAndLogAppendAreOnAtAnyNonZeroValue) {
  WorkDir dir;
  Who who(servers.MakeSettings());
  who.FileLog(1);
  ASSERT_EQ(who.GetIPInfo("211.222.66.130"), "OK");
  const std::string first = dir.Read("WhoisTrace.txt");
  EXPECT_THAT(first, HasSubstr("Whois Request End IP-Address:211.222.66.130\r\n"));
  who.LogAppend(2);
  ASSERT_EQ(who.GetIPInfo("211.222.66.130"), "OK");
  // Sizes are compared, not contents, because the two lookups run at different times. The sum
  // holds only while the times are written at a fixed width.
  EXPECT_EQ(dir.Read("WhoisTrace.txt").size(), 2 * first.size());
}

TEST_F(WhoTest, FeedCharSeparatesEveryEntry) {
  Who who(servers.MakeSettings());
  who.FeedChar("\r\n");
  ASSERT_EQ(who.GetIPInfo("211.222.66.130"), "OK");
  // With CR LF the transcript reads as the reply itself, then the empty
  // entries of the exchange's close and of the request's end.
  EXPECT_EQ(who.WhoisLogs(), ReplaceLf(ReadTestData(kKrnicAnswer), "\r\n") + "\r\n\r\n\r\n");
}

TEST_F(WhoTest, TwoObjectsOfAThreadShareNoResultsServerOrTranscript) {
  Who a(servers.MakeSettings());
  Who b(servers.MakeSettings());
  ASSERT_EQ(a.GetIPInfo("192.41.192.10"), "OK");
  // Saved before b's lookup, so that any line of b's found later in a's transcript shows up as a
  // difference.
  const std::string a_logs = a.WhoisLogs();
  ASSERT_EQ(b.GetIPInfo("211.222.66.130"), "OK");
  EXPECT_EQ(a.Organization(), kJpnicOrgJp);
  EXPECT_EQ(a.IPRange(), "192.41.192.0 ～ 192.41.192.255");
  EXPECT_EQ(a.Country(), "日本 (JP)");
  EXPECT_EQ(a.RangeStart(), "192.41.192.0");
  EXPECT_EQ(a.RangeEnd(), "192.41.192.255");
  EXPECT_EQ(a.CountryCode(), "JP");
  EXPECT_EQ(a.WhoisServer(), "127.0.0.2");
  EXPECT_EQ(a.WhoisLogs(), a_logs);
  EXPECT_EQ(b.Organization(), "KORNET");
  EXPECT_EQ(b.IPRange(), "211.222.66.128 ～ 211.222.66.255");
  EXPECT_EQ(b.CountryCode(), "KR");
  EXPECT_EQ(b.WhoisServer(), "127.0.0.3");
}

TEST_F(WhoTest, DestroyingOneObjectLeavesTheOthersWorking) {
  Who a(servers.MakeSettings());
  {
    // b goes away after a finished lookup, c further down without having made one. Neither
    // destructor may tear down anything a still needs.
    auto b = std::make_unique<Who>(servers.MakeSettings());
    ASSERT_EQ(b->GetIPInfo("211.222.66.130"), "OK");
  }
  EXPECT_EQ(a.GetIPInfo("192.41.192.10"), "OK");
  EXPECT_EQ(a.WhoisServer(), "127.0.0.2");
  {
    Who c(servers.MakeSettings());
  }
  EXPECT_EQ(a.GetIPInfo("211.222.66.130"), "OK");
  EXPECT_EQ(a.WhoisServer(), "127.0.0.3");
}

TEST_F(WhoTest, PublicParsersReadTheLastExchangeOfTheObject) {
  servers.Answer(Registry::kApnic,
                 Reply::Send(ReadTestData("real/apnic/ipwhois-210.107.73.73-kr-with-krnic-mirror.txt")));
  Who who(servers.MakeSettings());
  ASSERT_EQ(who.GetIPInfo("210.107.73.73"), "OK");
  // Another object's lookup on the same thread leaves this one's lines.
  Who other(servers.MakeSettings());
  ASSERT_EQ(other.GetIPInfo("211.222.66.130"), "OK");
  // The last lines of who are APNIC's and those of other are KRNIC's, so Get_APNIC succeeds on the
  // first object and fails on the second.
  EXPECT_EQ(who.Get_APNIC(), kTrue);
  EXPECT_EQ(who.Get_KRORG(), "");
  EXPECT_EQ(who.Get_KRNIC(), kFalse);
  EXPECT_EQ(other.Get_KRORG(), "");
  EXPECT_EQ(other.Get_APNIC(), kFalse);
}

TEST_F(WhoTest, PublicKrnicParserRunsItsProbeOutsideALookup) {
  const std::string org_only =
      ReadTestData("real/krnic/idx56970272251-211.42.90.126-2005-english-web-copy.txt");
  // A lookup of 211.42.90.126 that nobody answers, whose last reply (RADB's)
  // names an organisation without a range; KRNIC holds both ends of its /24.
  for (Registry r : {Registry::kJpnic, Registry::kKrnic, Registry::kApnic, Registry::kArin,
                     Registry::kRipe, Registry::kLacnic}) {
    // Empty replies from these six send the lookup on to RADB, whose reply is then the one the
    // parsers read.
    servers.Answer(r, Reply::Send(""));
  }
  servers.Hold(Registry::kRadb, "211.42.90.", Reply::Send(org_only));
  servers.Hold(Registry::kKrnic, "211.42.90.0", Reply::Send(org_only));
  servers.Hold(Registry::kKrnic, "211.42.90.255", Reply::Send(org_only));
  Who who(servers.MakeSettings());
  ASSERT_EQ(who.GetIPInfo("211.42.90.126"), "NotFound");
  ASSERT_EQ(who.RangeStart(), "");
  // Having no range, Get_KRNIC asks KRNIC for the first and last address of the /24 around
  // 211.42.90.126. KRNIC knows both, so .0 and .255 become the range. The lookup has to come
  // first, as it leaves the address and the lines this works from.
  EXPECT_EQ(who.Get_KRNIC(), kTrue);
  EXPECT_EQ(who.IPRange(), "211.42.90.0 ～ 211.42.90.255");
  EXPECT_EQ(who.Get_KRORG(), "Goeun Elementary School");
  // The first query is the lookup's own and the other two are Get_KRNIC's; Get_KRORG sends none.
  EXPECT_EQ(servers[Registry::kKrnic].Queries(),
            (std::vector<std::string>{"211.42.90.126", "211.42.90.0", "211.42.90.255"}));
}

}  // namespace
}  // namespace ardelink
