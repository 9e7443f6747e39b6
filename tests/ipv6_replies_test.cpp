// Each registry's parser over its IPv6 replies: the real captures, the
// made-up JPNIC and KISA replies in their IPv4 layouts, the placeholders that
// are no answer, and the most specific object wherever it stands.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "parsers/parsers.h"
#include "support/parser_run.h"

namespace ardelink::detail {
namespace {

using testing::Expected;
using testing::ExpectRun;
using testing::ReadTestData;
using testing::RunParser;
using testing::SeededState;
using testing::SetReplyText;
using testing::StateChanges;
using testing::StateTexts;

// Five groups of ffff, the tail of a /48's last address after its three fixed groups. A /32 needs
// one more ffff after it, and the whole space ::/0 three more.
constexpr const char* kAllOnes = "ffff:ffff:ffff:ffff:ffff";

struct Ipv6Case {
  const char* name;
  std::string reply;  // the whole answer
  std::string address;
  // The parser's return text, the state fields it changes and the lines it writes. A field that is
  // not listed must keep its seeded value.
  Expected expected;
};

// Only the address asked differs from the seeded state, so a field that a parser empties shows up
// as a change.
StateTexts Asking(const std::string& address) {
  StateTexts state = SeededState();
  state.strReqIP = address;
  return state;
}

// A block found; the English name is the organisation.
Expected Found(const std::string& address, const std::string& start, const std::string& end,
               const std::string& org, const std::string& country,
               std::string result = "true") {
  // Callers pass "1" as the result for ARIN and JPNIC, whose parsers do not answer "true". Both
  // organisation fields get the same name, so a test that expects two names must set strOrgName
  // afterwards.
  return {std::move(result),
          {.strLogIP = address,
           .strRangeStart = start,
           .strRangeEnd = end,
           .strOrgJP = org,
           .strOrgName = org,
           .strCountry = country},
          {address + ":(" + start + "-" + end + ") " + org + " (" + country + ")"}};
}

// Even a reply without an answer sets strLogIP to the address asked. The range and organisation
// stay as seeded, and no result line is written.
Expected NothingHere(const std::string& address, std::string result = "false") {
  return {std::move(result), {.strLogIP = address}};
}

// The reply is handed over apart from the state, so each case must set its own text before
// RunParser. The state before the run serves twice: as the parser's input and as the base against
// which its changes are measured.
template <typename Parse>
void ExpectIpv6(Parse parse, std::span<const Ipv6Case> cases) {
  for (const Ipv6Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetReplyText(c.reply);
    const StateTexts before = Asking(c.address);
    ExpectRun(RunParser(parse, before), c.expected, before);
  }
}

constexpr const char* kApnicCapture =
    "real/ipv6/apnic/ipwhois-2001-240-10c-1--ca20-9d1d-iij-jpnic-mirror.txt";
constexpr const char* kApnicHeader =
    "% [whois.apnic.net]\n% Whois data copyright terms    http://www.apnic.net/db/dbcopyright.html\n\n";

// APNIC's parser leaves traces when it refuses a placeholder that holds the address: the block's
// range stays in the state and strOrgJP is emptied, though the result is "false" and no line is
// written.
TEST(Ipv6Replies, Apnic) {
  const std::string iij = "2001:240:10c:1::ca20:9d1d";
  const std::string jpnic_block_end = std::string("2001:240:") + kAllOnes + ":ffff";
  // The first two cases ask one capture for two addresses. The first lies in both the /32 and the
  // /48, and the narrower block wins; 2001:240:1::1 lies in the /32 alone. In the last case a /12
  // fixes only the first three hex digits, so 2c00::/12 runs up to 2c0f:ffff and on.
  const Ipv6Case cases[] = {
      {"the member's /48 after JPNIC's /32", ReadTestData(kApnicCapture), iij,
       Found(iij, "2001:240:10c::", std::string("2001:240:10c:") + kAllOnes,
             "Internet Initiative Japan Inc.", "JP")},
      {"an address in JPNIC's /32 alone meets its placeholder description",
       ReadTestData(kApnicCapture), "2001:240:1::1",
       {"false",
        {.strLogIP = "2001:240:1::1",
         .strRangeStart = "2001:240::",
         .strRangeEnd = jpnic_block_end,
         .strOrgJP = ""}}},
      {"an IPv4 address reads no inet6num", ReadTestData(kApnicCapture), "192.0.2.1",
       NothingHere("192.0.2.1")},
      {"the whole-space placeholder",
       std::string(kApnicHeader) +
           "inet6num:       ::/0\nnetname:        IANA-BLOCK\n"
           "descr:          General placeholder reference for all IPv6 addresses\n"
           "country:        AU\nsource:         APNIC\n",
       "2001:db8::1",
       {"false",
        {.strLogIP = "2001:db8::1",
         .strRangeStart = "::",
         .strRangeEnd = std::string(kAllOnes) + ":ffff:ffff:ffff",
         .strOrgJP = ""}}},
      {"an IANA block",
       std::string(kApnicHeader) +
           "inet6num:       2c00::/12\nnetname:        IANA-BLK\ndescr:          Kept by IANA\n"
           "country:        AU\nsource:         APNIC\n",
       "2c0f:f000::1",
       {"false",
        {.strLogIP = "2c0f:f000::1",
         .strRangeStart = "2c00::",
         .strRangeEnd = std::string("2c0f:") + kAllOnes + ":ffff:ffff",
         .strOrgJP = ""}}},
  };
  ExpectIpv6(Get_APNIC, cases);
}

constexpr const char* kRipeHeader = "% This is the RIPE Database query service.\n%\n%\n\n";

// RIPE's parser refuses a placeholder without touching range or organisation, unlike APNIC's. The
// name alone does not decide: ::/0 is refused under ROOT just as under
// NON-RIPE-NCC-MANAGED-ADDRESS-BLOCK.
TEST(Ipv6Replies, Ripe) {
  const std::string bt = "2a00:2381:ffff::1";
  // A /56 fixes three groups and the upper half of the fourth, so the padded block
  // 2001:0DB8:00A0:0000::/56 ends at 2001:db8:a0:ff:ffff:ffff:ffff:ffff, given in the short
  // lower-case form. In the last case 2a00:2380::/25 does hold the address, but a route6 is still
  // not taken as a block.
  const Ipv6Case cases[] = {
      {"the /64, not the less specific route6 after it",
       ReadTestData("real/ipv6/ripe/ipwhois-2a00-2381-ffff--1-bt.txt"), bt,
       Found(bt, "2a00:2381:ffff::", "2a00:2381:ffff:0:ffff:ffff:ffff:ffff",
             "BT World IPv6 Launch", "GB")},
      {"a block written zero-padded and in capitals",
       std::string(kRipeHeader) +
           "inet6num:       2001:0DB8:00A0:0000::/56\nnetname:        EX\n"
           "descr:          Example\ncountry:        NL\n",
       "2001:db8:a0::1",
       Found("2001:db8:a0::1", "2001:db8:a0::", "2001:db8:a0:ff:ffff:ffff:ffff:ffff", "Example",
             "NL")},
      {"not managed by RIPE",
       std::string(kRipeHeader) +
           "inet6num:       ::/0\nnetname:        NON-RIPE-NCC-MANAGED-ADDRESS-BLOCK\n"
           "descr:          IPv6 address block not managed by the RIPE NCC\n"
           "country:        EU # Country is really world wide\n",
       "2001:db8::1", NothingHere("2001:db8::1")},
      {"the whole space under another name",
       std::string(kRipeHeader) +
           "inet6num:       ::/0\nnetname:        ROOT\ndescr:          Root inet6num object\n"
           "country:        EU\n",
       "2001:db8::1", NothingHere("2001:db8::1")},
      {"an IANA block",
       std::string(kRipeHeader) +
           "inet6num:       2c00::/12\nnetname:        IANA-BLK\ndescr:          Kept by IANA\n"
           "country:        EU\n",
       "2c0f::1", NothingHere("2c0f::1")},
      {"a route6 alone is no block",
       std::string(kRipeHeader) + "route6:         2a00:2380::/25\ndescr:          BT UK aggregate\n",
       bt, NothingHere(bt)},
  };
  ExpectIpv6(Get_RIPE, cases);
}

TEST(Ipv6Replies, Afrinic) {
  const std::string tespok = "2001:43f8:7b0::";
  const std::string tespok_end = std::string("2001:43f8:7b0:") + kAllOnes;
  // In the second case the /32 comes first and holds the address too, yet the later /48 must win
  // with its own organisation and country: KE, not ZA.
  const Ipv6Case cases[] = {
      {"a zero-padded /48", ReadTestData("real/ipv6/afrinic/ipwhois-2001-43f8-7b0---tespok.txt"),
       tespok, Found(tespok, tespok, tespok_end, "TESPOK", "KE")},
      {"the assignment after its allocation",
       "inet6num:       2001:43f8::/32\nnetname:        ALLOC\ndescr:          Allocation\n"
       "country:        ZA\n\n"
       "inet6num:       2001:43f8:07b0::/48\nnetname:        Tespok\ndescr:          TESPOK\n"
       "country:        KE\n",
       "2001:43f8:7b0::5", Found("2001:43f8:7b0::5", tespok, tespok_end, "TESPOK", "KE")},
      {"the whole space",
       "inet6num:       ::/0\nnetname:        IANA-BLK\ndescr:          The whole IPv6 address space\n"
       "country:        EU\n",
       tespok, NothingHere(tespok)},
      {"not managed by AFRINIC",
       "inet6num:       2a00::/12\nnetname:        NON-AFRINIC-MANAGED-ADDRESS-BLOCK\n"
       "descr:          Not AFRINIC space\ncountry:        EU\n",
       "2a00::1", NothingHere("2a00::1")},
  };
  ExpectIpv6(Get_AFRINIC, cases);
}

TEST(Ipv6Replies, Arin) {
  const std::string google = "2001:4860:4860::8888";
  // ARIN's result is a text of three kinds: "1" for a block found, "0" for none, or the handle of
  // a net picked from a list. In all three strNextQuery ends up empty.
  Expected google_found = Found(google, "2001:4860::", std::string("2001:4860:") + kAllOnes + ":ffff",
                                "Google Inc.", "US", "1");
  google_found.changes.strNextQuery = "";
  Expected afrinic = NothingHere("2001:43f8:7b0::", "0");
  afrinic.changes.strNextQuery = "";
  // A list sets no range here, only a handle, which is returned and also left in strOrgJP. The /32
  // and the 4860 /48 both hold the address and the narrower is picked; the 8000 /48 does not hold
  // it.
  Expected list = NothingHere(google, "NET6-2001-4860-4860-1");
  list.changes.strNextQuery = "";
  list.changes.strOrgJP = "NET6-2001-4860-4860-1";
  const Ipv6Case cases[] = {
      {"a direct allocation",
       ReadTestData("real/ipv6/arin/ipwhois-2001-4860-4860--8888-google.txt"), google,
       google_found},
      {"AFRINIC's space", ReadTestData("made-up/arin-2001-4200---23-afrinic.txt"),
       "2001:43f8:7b0::", afrinic},
      {"today's list: the most specific net",
       "Google LLC GOOGLE-IPV6 (NET6-2001-4860-1) 2001:4860:: - "
       "2001:4860:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF\n"
       "Google LLC GOOGLE-IPV6-DNS (NET6-2001-4860-4860-1) 2001:4860:4860:: - "
       "2001:4860:4860:FFFF:FFFF:FFFF:FFFF:FFFF\n"
       "Google LLC GOOGLE-IPV6-X (NET6-2001-4860-8000-1) 2001:4860:8000:: - "
       "2001:4860:8000:FFFF:FFFF:FFFF:FFFF:FFFF\n",
       google, list},
  };
  ExpectIpv6(Get_ARIN, cases);
}

TEST(Ipv6Replies, Lacnic) {
  const std::string uco = "2801:10:c000::";
  Expected found = Found(uco, uco, std::string("2801:10:c000:") + kAllOnes,
                         "Universidad Catolica de Oriente ", "CO");
  // LACNIC puts IPv6 blocks under inetnum as well, so the value and not the key tells the family.
  // A length of 129 is past the 128 bits of an address: the parser writes a line quoting the value
  // and sets no range.
  const Ipv6Case cases[] = {
      {"an IPv6 prefix under inetnum, CR LF",
       ReadTestData("real/ipv6/lacnic/ipwhois-2801-10-c000---uco.txt"), uco, found},
      {"a prefix that does not read",
       "%\n%\n%\n%\ninetnum:     2801:10:c000::/129\nowner:       X\ncountry:     CO\n", uco,
       {"false", {.strLogIP = uco}, {"invalid inetnum:2801:10:c000::/129"}}},
  };
  ExpectIpv6(Get_LACNIC, cases);
}

// A route read: its range and description, the maintainer to ask next; the
// result line names the maintainer.
Expected Route(const std::string& address, const std::string& start, const std::string& end,
               const std::string& descr, const std::string& maintainer) {
  // The description goes to strOrgJP alone; strOrgName and strCountry are not among the changes,
  // so a route by itself gives no country.
  return {"1",
          {.strLogIP = address,
           .strRangeStart = start,
           .strRangeEnd = end,
           .strOrgJP = descr,
           .strNextQuery = maintainer},
          {address + ":(" + start + "-" + end + ") " + maintainer + " (ZZ)"}};
}

TEST(Ipv6Replies, Radb) {
  const std::string kixp_reply =
      ReadTestData("real/ipv6/radb/ipwhois-origin-AS37578-route6-kixp.txt");
  const std::string kixp = "2001:43f8:7b0::1";
  const std::string kixp_descr = "KIXP Nairobi Management Network";
  Expected ipv4_route = Route("196.6.220.1", "196.6.220.0", "196.6.220.255", kixp_descr, "TESPOK-MNT");
  // With no matching route strNextQuery is emptied, so no maintainer is left to ask for.
  Expected no_route = NothingHere(kixp, "0");
  no_route.changes.strNextQuery = "";
  // Of the three route6 objects written out below, the /32 and 2001:db8:1::/48 hold 2001:db8:1::9
  // and 2001:db8:2::/48 does not. The narrower one wins, with its own description and maintainer.
  const Ipv6Case cases[] = {
      {"route6 after a route", kixp_reply, kixp,
       Route(kixp, "2001:43f8:7b0::", std::string("2001:43f8:7b0:") + kAllOnes, kixp_descr,
             "TESPOK-MNT")},
      {"an IPv4 address still reads the route", kixp_reply, "196.6.220.1", ipv4_route},
      {"an IRR reply without header, continued description",
       ReadTestData("real/ipv6/irr/bakerds-2620-1d5---32-route6-rr-arin.txt"), "2620:1d5::1",
       Route("2620:1d5::1", "2620:1d5::", std::string("2620:1d5:") + kAllOnes + ":ffff",
             "Lancaster-Lebanon IU13 WAN Consortium", "MNT-LLIU1")},
      {"AFRINIC's route6 section",
       ReadTestData("real/ipv6/afrinic/irrexplorer-report181-2001-4200---32-route6-excerpt.txt"),
       "2001:4200::1",
       Route("2001:4200::1", "2001:4200::", std::string("2001:4200:") + kAllOnes + ":ffff",
             "MAINTAINED BY TENET", "TNET-MNT01")},
      {"the most specific route6 holding the address",
       "route6:         2001:db8::/32\ndescr:          Aggregate\nmnt-by:         AGG-MNT\n\n"
       "route6:         2001:db8:1::/48\ndescr:          Site\nmnt-by:         SITE-MNT\n\n"
       "route6:         2001:db8:2::/48\ndescr:          Other\nmnt-by:         OTHER-MNT\n",
       "2001:db8:1::9",
       Route("2001:db8:1::9", "2001:db8:1::", std::string("2001:db8:1:") + kAllOnes, "Site",
             "SITE-MNT")},
      {"an IPv6 address reads no IPv4 route",
       "route:          196.6.220.0/24\ndescr:          X\nmnt-by:         X-MNT\n", kixp,
       no_route},
  };
  ExpectIpv6(Get_RADB, cases);
}

const std::string kIij = "2001:240:10c:1::ca20:9d1d";

TEST(Ipv6Replies, JpnicJapanese) {
  Expected found = Found(kIij, "2001:240:10c::", std::string("2001:240:10c:") + kAllOnes,
                         "株式会社インターネットイニシアティブ", "JP", "1");
  // Found put the Japanese name into both fields; only this one is in English, and the result line
  // keeps the Japanese.
  found.changes.strOrgName = "Internet Initiative Japan Inc.";
  // A list entry gives its range as two addresses instead of a prefix. Padding and capitals, as in
  // 2001:0db8:: and 2001:DB8:FFFF, must come out in the short lower-case form.
  Expected listed = Found("2001:db8:1::5", "2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff",
                          "例示株式会社", "JP", "1");
  listed.changes.strOrgName = "Example Co., Ltd.";
  // The made-up reply's banner lines and the empty line after them.
  const std::string made_up = ReadTestData("made-up/jpnic-2001-240-10c---48-ja.txt");
  // This relies on the heading being in the fixture: without it find gives npos and the banner
  // would be the whole reply.
  const std::string banner = made_up.substr(0, made_up.find("Network Information"));
  const Ipv6Case cases[] = {
      {"network information", made_up, kIij, found},
      {"a range list",
       banner + "例示株式会社 (Example Co., Ltd.)\n"
                "    [2001:0db8:: <-> 2001:DB8:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF]\n",
       "2001:db8:1::5", listed},
  };
  ExpectIpv6(Get_JPNIC, cases);
}

// As for IPv4, the English layout is a form the parser does not know.
TEST(Ipv6Replies, JpnicEnglishIsAnUnknownFormAsForIPv4) {
  SetReplyText(ReadTestData("made-up/jpnic-2001-240-10c---48-en.txt"));
  const testing::ParserRun run = RunParser(Get_JPNIC, Asking(kIij));
  // An unknown form has a result of its own, "9", and a message that quotes the line not
  // understood and the address asked.
  EXPECT_EQ(run.result, "9");
  EXPECT_EQ(run.state.strErrMsg,
            "Invalid data JPNIC (Other) \"g. [Organization]               Internet Initiative "
            "Japan Inc.\" (Request IP:" +
                kIij + ")");
}

TEST(Ipv6Replies, Kisa) {
  const std::string sk = "2001:2d8:e0:1::1";
  // Three layouts of one block, all expected to give the same /48 range. In the oldest the value
  // starts after 21 characters, so the blanks before the colon belong to the layout and must not
  // be tidied. KR is expected even where the reply, as in the last two, has no country line.
  const Ipv6Case cases[] = {
      {"the assignment after the allocation, written in full",
       ReadTestData("made-up/krnic-2001-2d8-e0---48-kisa-utf8.txt"), sk,
       Found(sk, "2001:2d8:e0::", std::string("2001:2d8:e0:") + kAllOnes, "SKBroadband Co. Inc",
             "KR")},
      {"the oldest layout, a prefix from column 22",
       "IP Address         : 2001:02d8:00e0::/48\nConnect ISP Name   : SK Broadband\n", sk,
       Found(sk, "2001:2d8:e0::", std::string("2001:2d8:e0:") + kAllOnes, "SK Broadband", "KR")},
      {"a block given as its prefix",
       "# ENGLISH\n\n[ Network Information ]\nIPv6 Address       : 2001:02d8:00e0::/48\n"
       "Organization Name  : SKBroadband Co. Inc\n",
       sk,
       Found(sk, "2001:2d8:e0::", std::string("2001:2d8:e0:") + kAllOnes, "SKBroadband Co. Inc",
             "KR")},
  };
  ExpectIpv6(Get_KRNIC, cases);
}

}  // namespace
}  // namespace ardelink::detail
