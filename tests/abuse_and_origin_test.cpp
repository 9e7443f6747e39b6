// The abuse mailbox and the origin AS each parser reads from the answering
// reply, over every real capture: through the registry's parser, and through
// the chain on loopback registries (Who::AbuseEmail, Who::OriginAS).

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ardelink/who.h"
#include "parsers/parser_session.h"
#include "parsers/parsers.h"
#include "platform/codepage.h"
#include "support/fake_whois_server.h"
#include "support/registry_servers.h"
#include "support/reply_fixture.h"

namespace ardelink {
namespace {

using detail::DecodeUtf8;
using detail::EncodeUtf8;
using testing::ParserFixture;
using testing::ReadTestData;
using testing::RegistryServers;
using testing::Reply;
using testing::SetReplyText;

// JPNIC's banner, which the captured fragments lack.
constexpr std::string_view kJpnicBanner =
    "[ JPNIC database provides information regarding IP address and ASN. Its use   ]\n"
    "[ is restricted to network administration purposes. For further information,  ]\n"
    "[ use 'whois -h whois.nic.ad.jp help'. To only display English output,        ]\n"
    "[ add '/e' at the end of command, e.g. 'whois -h whois.nic.ad.jp xxx/e'.      ]\n"
    "\n";

// What APNIC answers today for an IPv6 address it does not manage.
constexpr std::string_view kApnicWholeIPv6Space =
    "% [whois.apnic.net]\n"
    "\n"
    "inet6num:       ::/0\n"
    "netname:        IANA-BLOCK\n"
    "descr:          General placeholder reference for all IPv6 addresses\n"
    "country:        AU\n"
    "source:         APNIC\n";

enum class Chain {
  kAnswers,       // the chain takes this registry's answer
  kAnswersNot,    // the chain ends without it (a list, a hand-on, no country)
};

struct CaptureRow {
  const char* file;
  const char* address;
  Registry registry;
  std::string abuse;
  std::string origin;
  Chain chain;
  // The reply the chain's server sends, when the parser reads another form
  // of the same capture (JPNIC's JIS bytes with their banner).
  const char* served = nullptr;
};

void PrintTo(const CaptureRow& row, std::ostream* out) { *out << row.file; }

void RunParserOf(Registry registry, detail::ParserSession& session) {
  switch (registry) {
    case Registry::kJpnic: detail::Get_JPNIC(session); return;
    case Registry::kKrnic: detail::Get_KRNIC(session); return;
    case Registry::kApnic: detail::Get_APNIC(session); return;
    case Registry::kArin: detail::Get_ARIN(session); return;
    case Registry::kRipe: detail::Get_RIPE(session); return;
    case Registry::kLacnic: detail::Get_LACNIC(session); return;
    case Registry::kRadb: detail::Get_RADB(session); return;
    case Registry::kAfrinic: detail::Get_AFRINIC(session); return;
  }
}

bool IsJpnicFragment(const CaptureRow& row) { return row.served != nullptr; }

constexpr auto kJpnic = Registry::kJpnic;
constexpr auto kKrnic = Registry::kKrnic;
constexpr auto kApnic = Registry::kApnic;
constexpr auto kArin = Registry::kArin;
constexpr auto kRipe = Registry::kRipe;
constexpr auto kLacnic = Registry::kLacnic;
constexpr auto kRadb = Registry::kRadb;
constexpr auto kAfrinic = Registry::kAfrinic;
constexpr auto kAnswers = Chain::kAnswers;
constexpr auto kAnswersNot = Chain::kAnswersNot;

// Every real capture of an address's reply, what gives its mailbox and its
// origin, or why it gives none.
std::vector<CaptureRow> Captures() {
  return {
      // JPNIC. "[Abuse]" in the Japanese layout; the English reply is a
      // form the parser does not read, and its "o. [Abuse]" is empty.
      {"real/jpnic/whoisclientnet-27.80.0.0-ja-allocation-fragment.txt", "27.80.0.1", kJpnic,
       // [Abuse]                         abuse@dion.ne.jp
       "abuse@dion.ne.jp", "", kAnswers,
       "real/jpnic/whoisclientnet-27.80.0.0-ja-allocation-fragment.iso2022jp.bin"},
      {"real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.txt", "192.41.192.10", kJpnic,
       "", "", kAnswers, "real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin"},
      {"real/jpnic/idx57905757211-202.218.223.232-english-with-less-specific.txt",
       "202.218.223.232", kJpnic, "", "", kAnswersNot},

      // KISA: the E-Mail of the block the answer is read from.
      {"real/krnic/hugotime-61.255.108.136-kisa-utf8-2017.txt", "61.255.108.136", kKrnic,
       // the /24's "E-Mail             : bbb@aaa.com"
       "bbb@aaa.com", "", kAnswers},
      {"real/krnic/hugotime-61.255.108.136-kisa-utf8-2017.english.txt", "61.255.108.136", kKrnic,
       "bbb@aaa.com", "", kAnswers},
      {"real/krnic/idx56970272251-211.42.90.126-2005-english-web-copy.txt", "211.42.90.126",
       // E-Mail             : sim20967@hanmail.net
       kKrnic, "sim20967@hanmail.net", "", kAnswers},
      {"real/krnic/idx76299059178-211.222.66.x-oldest-format-fragment.txt", "211.222.66.130",
       kKrnic, "", "", kAnswers},

      // APNIC: the comment line, else the irt the object names.
      {"real/apnic/idx57905757211-101.203.70.90-jp-with-jpnic-mirror.txt", "101.203.70.90",
       // % Abuse contact for '101.203.64.0 - 101.203.79.255' is 'hostmaster@nic.ad.jp'
       kApnic, "hostmaster@nic.ad.jp", "", kAnswers},
      {"real/apnic/ipwhois-210.107.73.73-kr-with-krnic-mirror.txt", "210.107.73.73", kApnic,
       // mnt-irt: IRT-KRNIC-KR, whose abuse-mailbox:  hostmaster@nic.or.kr
       "hostmaster@nic.or.kr", "", kAnswers},
      {"real/apnic/phpwhois-210.178.148.129-kornet-with-krnic-mirror.txt", "210.178.148.129",
       // % Abuse contact for '210.178.148.0 - 210.178.151.255' is 'irt@nic.or.kr'
       kApnic, "irt@nic.or.kr", "", kAnswers},
      {"real/apnic/phpwhois-218.165.121.114-hinet-with-twnic-mirror.txt", "218.165.121.114",
       // the mirrored /16 answers; the only comment line, for the allocation
       // holding it: % Abuse contact for '218.160.0.0 - 218.175.255.255' is 'abuse@hinet.net'
       kApnic, "abuse@hinet.net", "", kAnswers},
      {"real/today/apnic/rfc1036-whois-report95-1.179.112.0-stub-transferred-to-ripe.txt",
       // a stub: no answer, so its 'no-email@apnic.net' is none
       "1.179.112.1", kApnic, "", "", kAnswersNot},

      // ARIN: OrgAbuseEmail of the record read, OriginAS of every record.
      {"real/arin/idx223735787-174.79.32.0-reassigned-custname-2017.txt", "174.79.32.1", kArin,
       // OrgAbuseEmail:  abuse@cox.net
       "abuse@cox.net", "", kAnswers},
      {"real/arin/idx223735787-174.79.60.55-list-two-handles-2017.txt", "174.79.60.55", kArin, "",
       "", kAnswersNot},
      {"real/arin/idx30468363290-194.109.137.218-old-ripe-space-2007.txt", "194.109.137.218",
       kArin, "", "", kAnswersNot},
      {"real/arin/idx351320131-246.161.212.245-240slash4-empty-parent-stray-cr.txt",
       // OrgAbuseEmail:  abuse@iana.org
       "246.161.212.245", kArin, "abuse@iana.org", "", kAnswers},
      {"real/arin/idx56760373879-208.115.111.247-old-list-2009.txt", "208.115.111.247", kArin, "",
       "", kAnswersNot},
      {"real/arin/idx56808436717-204.115.2.65-old-single-record-2006.txt", "204.115.2.65", kArin,
       "", "", kAnswers},
      {"real/arin/idx56984173474-72.5.124.55-old-list-2006.txt", "72.5.124.55", kArin, "", "",
       kAnswersNot},
      {"real/arin/idx73853159352-100.43.x-multirecord-start-end-custname-2024.txt", "100.43.0.1",
       // the second record's OrgAbuseEmail:  abuse@apogeenet.net; the first
       // record's OriginAS:       AS174
       kArin, "abuse@apogeenet.net", "AS174", kAnswers},
      {"real/arin/ipwhois-74.125.225.229-google-2015.txt", "74.125.225.229", kArin,
       // OrgAbuseEmail:  arin-contact@google.com
       "arin-contact@google.com", "", kAnswers},
      {"real/arin/phpwhois-207.217.120.54-amazon-crlf-stray-cr.txt", "207.217.120.54", kArin,
       // OrgAbuseEmail:  trustandsafety@support.aws.com
       "trustandsafety@support.aws.com", "", kAnswers},
      {"real/arin/phpwhois-63.95.254.3-reallocated-rwhois-referral.txt", "63.95.254.3", kArin,
       // the first OrgAbuseEmail:  ARIN-NOC@openfiberky.com
       "ARIN-NOC@openfiberky.com", "", kAnswers},
      {"real/arin/weppos-130.66.76.222-ripe-erx-referral.txt", "130.66.76.222", kArin, "", "",
       kAnswersNot},
      {"real/arin/weppos-144.134.121.81-apnic-erx-referral.txt", "144.134.121.81", kArin, "", "",
       kAnswersNot},
      {"real/arin/weppos-69.65.39.166-rwhois-referral-2013.txt", "69.65.39.166", kArin,
       // OrgAbuseEmail:  abuse@gigenet.com; OriginAS:       AS32181
       "abuse@gigenet.com", "AS32181", kAnswers},
      {"real/today/arin/unam-132.248.0.0-16-transferred-to-lacnic.txt", "132.248.10.1", kArin, "",
       "", kAnswersNot},

      // RIPE: the comment line, else the role object the block names; the
      // origin of the route holding the block.
      {"real/ripe/ipwhois-62.239.237.1-bt-inetnum-route.txt", "62.239.237.1", kRipe,
       // % Abuse contact for '62.239.237.0 - 62.239.237.255' is 'protect@bt.com';
       // route:          62.239.0.0/16 with origin:         AS2856
       "protect@bt.com", "AS2856", kAnswers},
      {"real/ripe/netology-10.0.2.15-non-ripe-ncc-managed-block.txt", "10.0.2.15", kRipe, "", "",
       kAnswersNot},
      {"real/ripe/phpwhois-151.99.187.181-telecomitalia-2025.txt", "151.99.187.181", kRipe,
       // % Abuse contact for '151.99.187.0 - 151.99.187.255' is
       // 'abuse@business.telecomitalia.it'; route 151.99.0.0/16, origin AS3269
       "abuse@business.telecomitalia.it", "AS3269", kAnswers},
      {"real/ripe/phpwhois-62.97.102.115-small-assignment-unfiltered.txt", "62.97.102.115", kRipe,
       // % Abuse contact for '62.97.102.112 - 62.97.102.119' is 'abuse@colt.net';
       // route 62.97.64.0/18, origin AS8220
       "abuse@colt.net", "AS8220", kAnswers},
      {"real/ripe/weppos-128.79.x-bouygues-with-route.txt", "128.79.0.1", kRipe,
       // admin-c: NOCB1-RIPE, the role whose abuse-mailbox:  abuse_box@bouyguestelecom.fr;
       // route 128.78.0.0/15, origin AS5410
       "abuse_box@bouyguestelecom.fr", "AS5410", kAnswers},

      // LACNIC: the e-mail of the abuse-c contact's object.
      {"real/lacnic/idx351320131-138.36.27.5-do-abbreviated-cidr.txt", "138.36.27.5", kLacnic,
       // abuse-c: MAP193; nic-hdl: MAP193 ... e-mail: andresacosta@CABLEMAX.COM.DO
       "andresacosta@CABLEMAX.COM.DO", "", kAnswers},
      {"real/lacnic/idx351320131-177.228.94.39-mx-abbreviated-cidr-utf8.txt", "177.228.94.39",
       // abuse-c: NIT; e-mail: nic_tech@MEGACABLE.COM.MX
       kLacnic, "nic_tech@MEGACABLE.COM.MX", "", kAnswers},
      {"real/lacnic/idx351320131-177.228.94.39-mx-abbreviated-cidr-utf8.crlf.txt",
       "177.228.94.39", kLacnic, "nic_tech@MEGACABLE.COM.MX", "", kAnswers},
      {"real/lacnic/ipwhois-200.57.141.161-mx-abbreviated-cidr.txt", "200.57.141.161", kLacnic,
       // abuse-c: RYT2 (after the country line); e-mail: operacion.redes@TRIARA.COM
       "operacion.redes@TRIARA.COM", "", kAnswers},
      {"real/lacnic/phpwhois-200.165.206.74-br-served-by-nicbr.txt", "200.165.206.74", kLacnic,
       // abuse-c: BTC14; nic-hdl-br: BTC14 ... e-mail: ld-numeracaoip@vtal.com
       "ld-numeracaoip@vtal.com", "", kAnswers},
      {"real/lacnic/phpwhois-200.44.33.31-ve-cidr.txt", "200.44.33.31", kLacnic,
       // abuse-c: LUM; e-mail: ipadmin@cantv.com.ve
       "ipadmin@cantv.com.ve", "", kAnswers},
      {"real/lacnic/phpwhois-rate-limit-exceeded.txt", "200.44.33.31", kLacnic, "", "",
       kAnswersNot},
      {"real/today/lacnic/unam-132.248.0.0-16-lacnic-after-arin-referral.txt", "132.248.10.1",
       // abuse-c: CIR; e-mail: nic@UNAM.MX
       kLacnic, "nic@UNAM.MX", "", kAnswers},

      // RADB: the origins of the route read and of the routes holding it.
      // Without a country from ARIN the chain takes no route.
      {"real/radb/idx74711386113-44.30.122.0-24-less-and-more-specific.txt", "44.30.122.1", kRadb,
       // the first route, 44.0.0.0/9, origin:         AS7377; the /24 within
       // it is more specific
       "", "AS7377", kAnswersNot},
      {"real/radb/idx78572303176-1.1.1.0-24-two-route-objects.txt", "1.1.1.1", kRadb,
       // two route objects of 1.1.1.0/24, both origin:         AS13335
       "", "AS13335", kAnswersNot},
      {"real/radb/netology-192.168.0.107-no-entries.txt", "192.168.0.107", kRadb, "", "",
       kAnswersNot},

      // AFRINIC
      {"real/today/afrinic/rfc1036-whois-report127-154.6.207.5-temporary-unable-to-query-arin.txt",
       "154.6.207.5", kAfrinic, "", "", kAnswersNot},

      // IPv6
      {"real/ipv6/afrinic/ipwhois-2001-43f8-7b0---tespok.txt", "2001:43f8:7b0::", kAfrinic,
       // % No abuse contact registered for 2001:43f8:07b0::/48; the route6
       // 2001:4200::/32 does not hold the /48
       "", "", kAnswers},
      {"real/ipv6/afrinic/irrexplorer-report181-2001-4200---32-route6-excerpt.txt",
       "2001:4200::1", kAfrinic, "", "", kAnswersNot},
      {"real/ipv6/apnic/ipwhois-2001-240-10c-1--ca20-9d1d-iij-jpnic-mirror.txt",
       // neither object names an irt or an abuse mailbox
       "2001:240:10c:1::ca20:9d1d", kApnic, "", "", kAnswers},
      {"real/ipv6/arin/ipwhois-2001-4860-4860--8888-google.txt", "2001:4860:4860::8888", kArin,
       // OrgAbuseEmail:  arin-contact@google.com; OriginAS:       AS15169
       "arin-contact@google.com", "AS15169", kAnswers},
      {"real/ipv6/irr/bakerds-2620-1d5---32-route6-rr-arin.txt", "2620:1d5::1", kRadb,
       // route6:         2620:1d5::/32, origin:         AS14773
       "", "AS14773", kAnswersNot},
      {"real/ipv6/lacnic/ipwhois-2801-10-c000---uco.txt", "2801:10:c000::", kLacnic,
       // abuse-c: JDM7; e-mail: sistemas.red@UCO.EDU.CO
       "sistemas.red@UCO.EDU.CO", "", kAnswers},
      {"real/ipv6/radb/ipwhois-origin-AS37578-route6-kixp.txt", "2001:43f8:7b0::1", kRadb,
       // route6:         2001:43f8:7b0::/48, origin:         AS37578
       "", "AS37578", kAnswersNot},
      {"real/ipv6/ripe/ipwhois-2a00-2381-ffff--1-bt.txt", "2a00:2381:ffff::1", kRipe,
       // % Abuse contact for '2a00:2381:ffff::/64' is 'protect@bt.com';
       // route6:         2a00:2380::/25, origin:         AS2856
       "protect@bt.com", "AS2856", kAnswers},
  };
}

class RealCaptures : public ::testing::TestWithParam<CaptureRow> {};

TEST_P(RealCaptures, ParserReadsTheAnswersMailboxAndOrigin) {
  const CaptureRow& row = GetParam();
  std::string reply = ReadTestData(row.file);
  if (IsJpnicFragment(row)) reply = std::string(kJpnicBanner) + reply;
  SetReplyText(reply);
  detail::ParserSession& session = ParserFixture();
  session.results = {};
  session.results.asked_address = DecodeUtf8(row.address);
  RunParserOf(row.registry, session);
  EXPECT_EQ(EncodeUtf8(session.results.abuse_mailbox), row.abuse);
  EXPECT_EQ(EncodeUtf8(session.results.origin_as), row.origin);
}

TEST_P(RealCaptures, ChainGivesTheAnsweringRegistrysMailboxAndOrigin) {
  const CaptureRow& row = GetParam();
  RegistryServers servers;
  if (std::string_view(row.address).find(':') != std::string_view::npos) {
    servers.Answer(kApnic, Reply::Send(std::string(kApnicWholeIPv6Space)));
  }
  // ARIN's record of AFRINIC's space sends the chain there.
  if (row.registry == kAfrinic) {
    servers.Answer(kArin, Reply::Send(ReadTestData(
                              std::string_view(row.address).find(':') != std::string_view::npos
                                  ? "made-up/arin-2001-4200---23-afrinic.txt"
                                  : "made-up/arin-197.0.0.0-afrinic.txt")));
  }
  servers.Answer(row.registry, Reply::Send(ReadTestData(row.served ? row.served : row.file)));
  Who who(servers.MakeSettings());
  const std::string status = who.GetIPInfo(row.address);
  if (row.chain == kAnswersNot) {
    EXPECT_NE(status, "OK");
    return;
  }
  ASSERT_EQ(status, "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(row.registry));
  EXPECT_EQ(who.AbuseEmail(), row.abuse);
  EXPECT_EQ(who.OriginAS(), row.origin);
}

INSTANTIATE_TEST_SUITE_P(Every, RealCaptures, ::testing::ValuesIn(Captures()),
                         [](const ::testing::TestParamInfo<CaptureRow>& info) {
                           std::string name;
                           for (char c : std::string_view(info.param.file).substr(5)) {
                             name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
                           }
                           return name;
                         });

// Made-up replies in the real layouts, for what no capture shows.
struct ReplyRow {
  const char* name;
  Registry registry;
  const char* address;
  std::string reply;
  std::string abuse;
  std::string origin;
};

std::vector<ReplyRow> MadeUpReplies() {
  const std::string ripe_head =
      "% This is the RIPE Database query service.\n"
      "% The objects are in RPSL format.\n"
      "\n";
  return {
      {"of several comment lines the one of the answer's range counts", kRipe, "192.0.2.1",
       ripe_head +
           "% Abuse contact for '192.0.0.0 - 192.0.255.255' is 'wide@example.net'\n"
           "% Abuse contact for '192.0.2.0 - 192.0.2.255' is 'narrow@example.net'\n"
           "\n"
           "inetnum:        192.0.2.0 - 192.0.2.255\n"
           "descr:          Example\n"
           "country:        NL\n",
       "narrow@example.net", ""},
      {"several comment lines, none of the answer's range: the irt counts", kRipe, "192.0.2.1",
       ripe_head +
           "% Abuse contact for '192.0.0.0 - 192.0.255.255' is 'wide@example.net'\n"
           "% Abuse contact for '192.0.3.0 - 192.0.3.255' is 'beside@example.net'\n"
           "\n"
           "inetnum:        192.0.2.0 - 192.0.2.255\n"
           "descr:          Example\n"
           "country:        NL\n"
           "mnt-irt:        IRT-EXAMPLE\n"
           "\n"
           "irt:            IRT-EXAMPLE\n"
           "abuse-mailbox:  irt@example.net\n",
       "irt@example.net", ""},
      {"abuse-c before mnt-irt; a mailbox that is no address kept as written, CR and blanks "
       "trimmed",
       kRipe, "192.0.2.1",
       ripe_head +
           "inetnum:        192.0.2.0 - 192.0.2.255\n"
           "descr:          Example\n"
           "country:        NL\n"
           "mnt-irt:        IRT-EXAMPLE\n"
           "abuse-c:        AR1-RIPE\n"
           "\n"
           "irt:            IRT-EXAMPLE\n"
           "abuse-mailbox:  irt@example.net\n"
           "\n"
           "role:           Abuse desk\n"
           "nic-hdl:        AR1-RIPE\n"
           "abuse-mailbox:    see www.example.net/abuse  \r\r\n",
       "see www.example.net/abuse", ""},
      {"routes: less specific and equal ones in reply order, each AS once; more specific and "
       "beside ones not",
       kRipe, "192.0.2.1",
       ripe_head +
           "inetnum:        192.0.2.0 - 192.0.2.255\n"
           "descr:          Example\n"
           "country:        NL\n"
           "\n"
           "route:          192.0.2.0/24\n"
           "origin:         AS64500\n"
           "\n"
           "route:          192.0.2.0/25\n"
           "origin:         AS64501\n"
           "\n"
           "route:          192.0.3.0/24\n"
           "origin:         AS64502\n"
           "\n"
           "route:          192.0.0.0/16\n"
           "origin:         as64503\n"
           "\n"
           "route:          192.0.0.0/22\n"
           "origin:         AS64500\n",
       "", "AS64500 AS64503"},
      {"ARIN's OriginAS list, each written as AS and digits", kArin, "192.0.2.1",
       "NetRange:       192.0.2.0 - 192.0.2.255\n"
       "OriginAS:       AS64500, 64501,AS64500 as64502 none\n"
       "Parent:         EXAMPLE (NET-192-0-0-0-1)\n"
       "OrgName:        Example Inc.\n"
       "Country:        US\n"
       "OrgAbuseEmail:  abuse@example.com\r\n",
       "abuse@example.com", "AS64500 AS64501 AS64502"},
      {"a LACNIC contact that the reply does not hold gives none", kLacnic, "200.0.0.1",
       "% Joint Whois - whois.lacnic.net\n"
       "\n"
       "\n"
       "\n"
       "inetnum:     200.0.0.0/16\n"
       "owner:       Example\n"
       "country:     BR\n"
       "abuse-c:     XYZ\n",
       "", ""},
  };
}

TEST(MadeUpReplies, MailboxAndOriginByTheRegistrysRule) {
  for (const ReplyRow& row : MadeUpReplies()) {
    SCOPED_TRACE(row.name);
    SetReplyText(row.reply);
    detail::ParserSession& session = ParserFixture();
    session.results = {};
    session.results.asked_address = DecodeUtf8(row.address);
    RunParserOf(row.registry, session);
    EXPECT_EQ(EncodeUtf8(session.results.abuse_mailbox), row.abuse);
    EXPECT_EQ(EncodeUtf8(session.results.origin_as), row.origin);
  }
}

// A registry that answers after another whose reply was no answer gives
// its own values, none from the earlier reply.
TEST(MailboxAndOriginThroughTheChain, AnEarlierRegistrysValuesDoNotStay) {
  RegistryServers servers;
  // JPNIC's block names an abuse mailbox but does not hold the address;
  // KRNIC's oldest layout, which answers, names none.
  servers.Answer(kJpnic, Reply::Send(testing::Iso2022Jp(
                             std::string(kJpnicBanner) +
                             ReadTestData("real/jpnic/whoisclientnet-27.80.0.0-ja-allocation-"
                                          "fragment.txt"))));
  servers.Answer(kKrnic,
                 Reply::Send(ReadTestData(
                     "real/krnic/idx76299059178-211.222.66.x-oldest-format-fragment.txt")));
  Who who(servers.MakeSettings());
  ASSERT_EQ(who.GetIPInfo("211.222.66.130"), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(kKrnic));
  EXPECT_EQ(who.AbuseEmail(), "");
  EXPECT_EQ(who.OriginAS(), "");
}

// ARIN's record of a top-level block (an empty parent), in the layout of its
// day, with a contact whose reply gives the country.
std::string ArinTopLevelRecord(std::string_view range) {
  return "\nOrgName:    Example Networks Inc.\nOrgID:      EXNET\nCountry:    US\n"
         "OrgAbuseEmail: abuse@example.net\n\n"
         "NetRange:   " +
         std::string(range) +
         "\nNetName:    EXNET-1\nOriginAS:   AS64500\nParent:     \nTechHandle: EX12-ARIN\n";
}

struct RouteAfterArinRow {
  const char* name;
  std::string arin_range;
  Registry answered_by;
  std::string abuse;
  std::string origin;
};

// The routing registry's route answers after ARIN's top-level block: its
// own origins count and it names no mailbox. When the route is ARIN's
// block itself, ARIN's answer stands with its record's mailbox and origin.
TEST(MailboxAndOriginThroughTheChain, RoutingRegistryAfterArinsTopLevelBlock) {
  const std::vector<RouteAfterArinRow> rows = {
      {"the route answers", "44.0.0.0 - 44.255.255.255", kRadb, "", "AS7377"},
      {"ARIN's block stands", "44.0.0.0 - 44.127.255.255", kArin, "abuse@example.net",
       "AS64500"},
  };
  for (const RouteAfterArinRow& row : rows) {
    SCOPED_TRACE(row.name);
    RegistryServers servers;
    servers.Answer(kArin, {Reply::Send(ArinTopLevelRecord(row.arin_range)),
                           Reply::Send("Name:       Example, Admin\nHandle:     EX12-ARIN\n"
                                       "Country:    CA\n")});
    servers.Answer(
        kRadb,
        {Reply::Send(ReadTestData(
             "real/radb/idx74711386113-44.30.122.0-24-less-and-more-specific.txt")),
         Reply::Send("mntner:         MAINT-ARDC\n"
                     "descr:          Amateur Radio Digital Communications\n"
                     "mnt-by:         MAINT-ARDC\n")});
    Who who(servers.MakeSettings());
    ASSERT_EQ(who.GetIPInfo("44.30.122.9"), "OK");
    EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(row.answered_by));
    EXPECT_EQ(who.AbuseEmail(), row.abuse);
    EXPECT_EQ(who.OriginAS(), row.origin);
  }
}

// A list of nets is no record: the mailbox is the one of the record the
// chain asks for next, the list's most specific net (both real replies).
TEST(MailboxAndOriginThroughTheChain, AfterAListTheFollowedRecordsMailboxCounts) {
  RegistryServers servers;
  servers.Answer(
      kArin,
      {Reply::Send(ReadTestData("real/arin/idx223735787-174.79.60.55-list-two-handles-2017.txt")),
       Reply::Send(
           ReadTestData("real/arin/idx223735787-174.79.32.0-reassigned-custname-2017.txt"))});
  Who who(servers.MakeSettings());
  ASSERT_EQ(who.GetIPInfo("174.79.60.55"), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(kArin));
  EXPECT_EQ(servers[kArin].Queries(),
            (std::vector<std::string>{"174.79.60.55", "NET-174-79-32-0-1"}));
  // OrgAbuseEmail:  abuse@cox.net
  EXPECT_EQ(who.AbuseEmail(), "abuse@cox.net");
  EXPECT_EQ(who.OriginAS(), "");
}

}  // namespace
}  // namespace ardelink
