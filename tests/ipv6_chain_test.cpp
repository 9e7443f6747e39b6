// IPv6 lookups through the chain, against loopback registries serving the
// real IPv6 captures (and, for JPNIC, KISA and ARIN's record of AFRINIC's
// space, replies made up in their real layouts): each address is answered by
// its holder's server with the range, organisation and country read by hand.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ardelink/who.h"
#include "support/fake_whois_server.h"
#include "support/registry_servers.h"
#include "support/reply_fixture.h"

namespace ardelink {
namespace {

using testing::Iso2022Jp;
using testing::ReadTestData;
using testing::RegistryServers;
using testing::Reply;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Exchange = RegistryServers::Exchange;

// The file's bytes go out as they stand; a case that needs another encoding, as JPNIC's does,
// converts them itself.
Reply Data(std::string_view path) { return Reply::Send(ReadTestData(path)); }

// What APNIC answers today for an IPv6 address it does not manage.
const std::string kApnicWholeSpace =
    "% [whois.apnic.net]\n"
    "% Whois data copyright terms    http://www.apnic.net/db/dbcopyright.html\n"
    "\n"
    "% Information related to '::/0'\n"
    "\n"
    "inet6num:       ::/0\n"
    "netname:        IANA-BLOCK\n"
    "descr:          General placeholder reference for all IPv6 addresses\n"
    "country:        AU\n"
    "source:         APNIC\n";

// Each registry asked once with the address, in the order given.
std::vector<Exchange> Asked(const std::string& address, std::vector<Registry> registries) {
  // The query text is worked out per registry, so the pairs can be compared directly with what the
  // servers recorded.
  std::vector<Exchange> out;
  for (Registry r : registries) out.push_back({r, testing::ChainQuery(r, address)});
  return out;
}

// The order of turns when no registry answers. AFRINIC has none of its own: below, it is asked
// only after a reply of ARIN's that leads there.
const std::vector<Registry> kUpToRadb = {Registry::kJpnic, Registry::kKrnic, Registry::kApnic,
                                         Registry::kArin,  Registry::kRipe,  Registry::kLacnic,
                                         Registry::kRadb};

// The last registry is included: UpTo(kApnic) gives JPNIC, KRNIC, APNIC. One that is not in the
// list, such as kAfrinic, would give all seven, so the AFRINIC case spells out its own order.
std::vector<Registry> UpTo(Registry last) {
  std::vector<Registry> out;
  for (Registry r : kUpToRadb) {
    out.push_back(r);
    if (r == last) break;
  }
  return out;
}

struct CaptureCase {
  const char* name;
  std::string address;
  // Called after SetUp has given APNIC its placeholder, so a case may replace that reply or leave
  // it.
  std::function<void(RegistryServers&)> serve;
  Registry answered_by;
  std::string organization;
  std::string range_start;
  std::string range_end;
  std::string country_code;
  // The registries expected to be asked, in order; one query too many fails the test just as a
  // missing one does.
  std::vector<Registry> asked;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in CaptureCase's namespace.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const CaptureCase& c, std::ostream* out) { *out << c.name; }

class Ipv6Captures : public ::testing::TestWithParam<CaptureCase> {
 protected:
  // APNIC's turn comes before those of ARIN, RIPE and LACNIC, so for their cases its reply has to
  // be one that the chain passes over.
  void SetUp() override { servers.Answer(Registry::kApnic, Reply::Send(kApnicWholeSpace)); }
  RegistryServers servers;
};

TEST_P(Ipv6Captures, AnsweredByTheHolder) {
  const CaptureCase& c = GetParam();
  c.serve(servers);
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo(c.address), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(c.answered_by));
  EXPECT_EQ(who.Organization(), c.organization);
  EXPECT_EQ(who.RangeStart(), c.range_start);
  EXPECT_EQ(who.RangeEnd(), c.range_end);
  EXPECT_EQ(who.IPRange(), c.range_start + " ～ " + c.range_end);
  EXPECT_EQ(who.CountryCode(), c.country_code);
  EXPECT_THAT(servers.Exchanges(), ElementsAreArray(Asked(c.address, c.asked)));
}

std::vector<CaptureCase> Captures() {
  // The last address of 2001:240:10c::/48: three groups of 16 bits are fixed and the other five
  // run to ffff. Two cases share it, since JPNIC's own reply and APNIC's copy describe the same
  // block.
  const std::string iij_end = "2001:240:10c:ffff:ffff:ffff:ffff:ffff";
  return {
      {"JpnicMadeUpJapanese", "2001:240:10c:1::ca20:9d1d",
       [](RegistryServers& s) {
         // The text is converted to ISO-2022-JP before it is sent, so the expected Japanese name
         // also checks that the reply is decoded.
         s.Answer(Registry::kJpnic,
                  Reply::Send(Iso2022Jp(ReadTestData("made-up/jpnic-2001-240-10c---48-ja.txt"))));
       },
       Registry::kJpnic, "株式会社インターネットイニシアティブ", "2001:240:10c::", iij_end, "JP",
       UpTo(Registry::kJpnic)},
      {"KisaMadeUp", "2001:2d8:e0:1::1",
       [](RegistryServers& s) {
         s.Answer(Registry::kKrnic, Data("made-up/krnic-2001-2d8-e0---48-kisa-utf8.txt"));
       },
       Registry::kKrnic, "SKBroadband Co. Inc", "2001:2d8:e0::",
       "2001:2d8:e0:ffff:ffff:ffff:ffff:ffff", "KR", UpTo(Registry::kKrnic)},
      {"ApnicMirrorOfJpnic", "2001:240:10c:1::ca20:9d1d",
       [](RegistryServers& s) {
         // Replaces SetUp's placeholder. JPNIC is given no record here, so the chain passes it and
         // KRNIC and stops at APNIC.
         s.Answer(Registry::kApnic,
                  Data("real/ipv6/apnic/ipwhois-2001-240-10c-1--ca20-9d1d-iij-jpnic-mirror.txt"));
       },
       Registry::kApnic, "Internet Initiative Japan Inc.", "2001:240:10c::", iij_end, "JP",
       UpTo(Registry::kApnic)},
      {"Arin", "2001:4860:4860::8888",
       [](RegistryServers& s) {
         s.Answer(Registry::kArin, Data("real/ipv6/arin/ipwhois-2001-4860-4860--8888-google.txt"));
       },
       Registry::kArin, "Google Inc.", "2001:4860::", "2001:4860:ffff:ffff:ffff:ffff:ffff:ffff",
       "US", UpTo(Registry::kArin)},
      {"AfrinicAfterArin", "2001:43f8:7b0::",
       [](RegistryServers& s) {
         // ARIN's record leads straight to AFRINIC, which is why RIPE, LACNIC and RADB are missing
         // from the expected order.
         s.Answer(Registry::kArin, Data("made-up/arin-2001-4200---23-afrinic.txt"));
         s.Answer(Registry::kAfrinic, Data("real/ipv6/afrinic/ipwhois-2001-43f8-7b0---tespok.txt"));
       },
       Registry::kAfrinic, "TESPOK", "2001:43f8:7b0::", "2001:43f8:7b0:ffff:ffff:ffff:ffff:ffff",
       "KE",
       {Registry::kJpnic, Registry::kKrnic, Registry::kApnic, Registry::kArin, Registry::kAfrinic}},
      {"RipeBeforeItsRoute6", "2a00:2381:ffff::1",
       [](RegistryServers& s) {
         // A /64 fixes four groups, hence the 0 before the four groups of ffff in the expected
         // end. The route6 in the same capture is less specific and must not widen the range.
         s.Answer(Registry::kRipe, Data("real/ipv6/ripe/ipwhois-2a00-2381-ffff--1-bt.txt"));
       },
       Registry::kRipe, "BT World IPv6 Launch", "2a00:2381:ffff::",
       "2a00:2381:ffff:0:ffff:ffff:ffff:ffff", "GB", UpTo(Registry::kRipe)},
      {"Lacnic", "2801:10:c000::",
       [](RegistryServers& s) {
         // The organisation is expected with its trailing blank, which the lookup does not trim.
         s.Answer(Registry::kLacnic, Data("real/ipv6/lacnic/ipwhois-2801-10-c000---uco.txt"));
       },
       Registry::kLacnic, "Universidad Catolica de Oriente ", "2801:10:c000::",
       "2801:10:c000:ffff:ffff:ffff:ffff:ffff", "CO", UpTo(Registry::kLacnic)},
  };
}

INSTANTIATE_TEST_SUITE_P(Registries, Ipv6Captures, ::testing::ValuesIn(Captures()),
                         [](const ::testing::TestParamInfo<CaptureCase>& info) {
                           // These become part of the test names, so each must be unique and hold
                           // only letters, digits or underscores.
                           return std::string(info.param.name);
                         });

class Ipv6ChainTest : public ::testing::Test {
 protected:
  void SetUp() override { servers.Answer(Registry::kApnic, Reply::Send(kApnicWholeSpace)); }
  RegistryServers servers;
};

TEST_F(Ipv6ChainTest, NobodyHoldsItAfterSevenTurns) {
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("2001:db8::1"), "NotFound");
  EXPECT_EQ(who.WhoisServer(), "");
  EXPECT_THAT(servers.Exchanges(), ElementsAreArray(Asked("2001:db8::1", kUpToRadb)));
}

// RIPE's /64 does not hold an address beside it: the chain goes on.
TEST_F(Ipv6ChainTest, ARangeThatDoesNotHoldTheAddressIsNoAnswer) {
  // The reply covers 2a00:2381:ffff:0::/64, while the third group of the address asked is fffe.
  // LACNIC and RADB therefore still get their turns after RIPE.
  servers.Answer(Registry::kRipe, Data("real/ipv6/ripe/ipwhois-2a00-2381-ffff--1-bt.txt"));
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("2a00:2381:fffe::1"), "NotFound");
  EXPECT_THAT(servers.Exchanges(), ElementsAreArray(Asked("2a00:2381:fffe::1", kUpToRadb)));
}

// As for IPv4, a route without a country from an earlier registry is no
// answer, though the route and its maintainer's description are read.
TEST_F(Ipv6ChainTest, ARoute6WithoutACountryIsNoAnswer) {
  const std::string maintainer =
      "mntner:         MNT-LLIU1\n"
      "descr:          Lancaster-Lebanon Intermediate Unit 13\n"
      "mnt-by:         MNT-LLIU1\n"
      "source:         ARIN\n";
  // Two replies for two queries, in turn: the address brings the route6, and the maintainer it
  // names, MNT-LLIU1, brings the second.
  servers.Answer(Registry::kRadb, {Data("real/ipv6/irr/bakerds-2620-1d5---32-route6-rr-arin.txt"),
                                   Reply::Send(maintainer)});
  Who who(servers.MakeSettings());
  // Though the result is NotFound, the fields keep what was read: the maintainer's description and
  // the route's /32. A caller must go by the result, not by a filled organisation.
  EXPECT_EQ(who.GetIPInfo("2620:1d5::1"), "NotFound");
  EXPECT_EQ(who.Organization(), "Lancaster-Lebanon Intermediate Unit 13");
  EXPECT_EQ(who.IPRange(), "2620:1d5:: ～ 2620:1d5:ffff:ffff:ffff:ffff:ffff:ffff");
  EXPECT_THAT(servers[Registry::kRadb].Queries(), ElementsAre("2620:1d5::1", "MNT-LLIU1"));
}

// KRNIC names an organisation without a range: an IPv6 address has no /24
// to probe, so the range is the address alone and nothing more is asked.
TEST_F(Ipv6ChainTest, AKrnicOrganisationAloneHoldsTheAddressAlone) {
  servers.Answer(Registry::kKrnic,
                 Reply::Send("[ Organization Information ]\n"
                             "Org Name           : Example School\n"
                             "E-Mail             : a@b.kr\n"));
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("2001:2d8:e0:1::1"), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(Registry::kKrnic));
  EXPECT_EQ(who.Organization(), "Example School");
  EXPECT_EQ(who.IPRange(), "2001:2d8:e0:1::1 ～ 2001:2d8:e0:1::1");
  EXPECT_THAT(servers[Registry::kKrnic].Queries(), ElementsAre("2001:2d8:e0:1::1"));
}

// ARIN's top-level block, confirmed by a route6 of the same range however
// each writes it: ARIN's answer stands.
TEST_F(Ipv6ChainTest, ARoute6OfArinsTopLevelBlockConfirmsIt) {
  // The blank Parent is what makes this a top-level block, and TechHandle is what ARIN is asked
  // for next. The range start is padded and in capitals, so comparing it with the route6 as plain
  // text would not do.
  const std::string record =
      "\nOrgName:    Example Networks Inc.\nOrgID:      EXNET\nCountry:    US\n\n"
      "NetRange:   2620:01D5:0000:: - 2620:1D5:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF\n"
      "NetName:    EXNET-6\nParent:     \nTechHandle: EX12-ARIN\n";
  const std::string contact = "Name:       Example, Admin\nHandle:     EX12-ARIN\nCountry:    CA\n";
  servers.Answer(Registry::kArin, {Reply::Send(record), Reply::Send(contact)});
  servers.Answer(Registry::kRadb, Data("real/ipv6/irr/bakerds-2620-1d5---32-route6-rr-arin.txt"));
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("2620:1d5::1"), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(Registry::kArin));
  EXPECT_EQ(who.Organization(), "Example Networks Inc.");
  EXPECT_EQ(who.IPRange(), "2620:1d5:: ～ 2620:1d5:ffff:ffff:ffff:ffff:ffff:ffff");
  // The contact's country replaces the US of the organisation's record.
  EXPECT_EQ(who.CountryCode(), "CA");
  EXPECT_THAT(servers[Registry::kArin].Queries(), ElementsAre("2620:1d5::1", "EX12-ARIN"));
  // The maintainer is not asked for this time: the route6 matches ARIN's range, and that settles
  // the lookup.
  EXPECT_THAT(servers[Registry::kRadb].Queries(), ElementsAre("2620:1d5::1"));
}

// An IPv4 lookup is not disturbed by the IPv6 objects of a reply.
TEST_F(Ipv6ChainTest, AnIPv4AddressReadsTheRouteBesideTheRoute6) {
  servers.Answer(Registry::kRadb, Data("real/ipv6/radb/ipwhois-origin-AS37578-route6-kixp.txt"));
  Who who(servers.MakeSettings());
  // Set before the lookup, because the last check looks for the route6 line of RADB's reply in the
  // logs.
  who.AllLog(kTrue);
  EXPECT_EQ(who.GetIPInfo("196.6.220.9"), "NotFound");
  EXPECT_THAT(servers[Registry::kRadb].Queries(), ElementsAre("196.6.220.9", "TESPOK-MNT"));
  EXPECT_THAT(who.WhoisLogs(), HasSubstr("route6:         2001:43f8:7b0::/48"));
}

}  // namespace
}  // namespace ardelink
