// Asking the holder's registry first: loopback registries serve their real
// replies (JPNIC's IPv6 one made up in its real layout), and each address
// is looked up through the chain and routed. A routed lookup gives the
// chain's answer and asks far fewer registries.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "ardelink/address.h"
#include "ardelink/who.h"
#include "lookup/holder_blocks.h"
#include "parsers/registry_referral.h"
#include "support/fake_whois_server.h"
#include "support/registry_servers.h"
#include "support/reply_fixture.h"

namespace ardelink {
namespace {

using testing::Iso2022Jp;
using testing::ReadTestData;
using testing::RegistryServers;
using testing::Reply;
using testing::SetReplyText;
using testing::ParserFixture;
using ::testing::ElementsAre;
using Exchange = RegistryServers::Exchange;

// A reply and the one registry that gives it for the address. The same address may appear under
// several registries, as when one refers the lookup to another.
struct Held {
  Registry registry;
  std::string address;
  std::string reply;
};

std::string Data(std::string_view path) { return ReadTestData(path); }

// One address of each capture, served by the registry that answered it.
std::vector<Held> MixedCaptures() {
  return {
      {Registry::kJpnic, "192.41.192.10",
       Data("real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin")},
      {Registry::kKrnic, "61.255.108.136",
       Data("real/krnic/hugotime-61.255.108.136-kisa-utf8-2017.txt")},
      {Registry::kApnic, "101.203.70.90",
       Data("real/apnic/idx57905757211-101.203.70.90-jp-with-jpnic-mirror.txt")},
      {Registry::kApnic, "210.107.73.73",
       Data("real/apnic/ipwhois-210.107.73.73-kr-with-krnic-mirror.txt")},
      {Registry::kApnic, "218.165.121.114",
       Data("real/apnic/phpwhois-218.165.121.114-hinet-with-twnic-mirror.txt")},
      {Registry::kArin, "74.125.225.229", Data("real/arin/ipwhois-74.125.225.229-google-2015.txt")},
      {Registry::kArin, "207.217.120.54",
       Data("real/arin/phpwhois-207.217.120.54-amazon-crlf-stray-cr.txt")},
      {Registry::kArin, "63.95.254.3",
       Data("real/arin/phpwhois-63.95.254.3-reallocated-rwhois-referral.txt")},
      {Registry::kArin, "69.65.39.166",
       Data("real/arin/weppos-69.65.39.166-rwhois-referral-2013.txt")},
      {Registry::kArin, "204.115.2.65",
       Data("real/arin/idx56808436717-204.115.2.65-old-single-record-2006.txt")},
      {Registry::kRipe, "62.239.237.1",
       Data("real/ripe/ipwhois-62.239.237.1-bt-inetnum-route.txt")},
      {Registry::kRipe, "151.99.187.181",
       Data("real/ripe/phpwhois-151.99.187.181-telecomitalia-2025.txt")},
      {Registry::kRipe, "62.97.102.115",
       Data("real/ripe/phpwhois-62.97.102.115-small-assignment-unfiltered.txt")},
      {Registry::kLacnic, "200.44.33.31", Data("real/lacnic/phpwhois-200.44.33.31-ve-cidr.txt")},
      {Registry::kLacnic, "200.57.141.161",
       Data("real/lacnic/ipwhois-200.57.141.161-mx-abbreviated-cidr.txt")},
      {Registry::kLacnic, "177.228.94.39",
       Data("real/lacnic/idx351320131-177.228.94.39-mx-abbreviated-cidr-utf8.txt")},
      {Registry::kLacnic, "200.165.206.74",
       Data("real/lacnic/phpwhois-200.165.206.74-br-served-by-nicbr.txt")},
      {Registry::kArin, "132.248.10.1",
       Data("real/today/arin/unam-132.248.0.0-16-transferred-to-lacnic.txt")},
      {Registry::kLacnic, "132.248.10.1",
       Data("real/today/lacnic/unam-132.248.0.0-16-lacnic-after-arin-referral.txt")},
      {Registry::kJpnic, "2001:240:10c:1::ca20:9d1d",
       Iso2022Jp(Data("made-up/jpnic-2001-240-10c---48-ja.txt"))},
      {Registry::kApnic, "2001:240:10c:1::ca20:9d1d",
       Data("real/ipv6/apnic/ipwhois-2001-240-10c-1--ca20-9d1d-iij-jpnic-mirror.txt")},
      {Registry::kArin, "2001:4860:4860::8888",
       Data("real/ipv6/arin/ipwhois-2001-4860-4860--8888-google.txt")},
      {Registry::kArin, "2001:43f8:7b0::", Data("made-up/arin-2001-4200---23-afrinic.txt")},
      {Registry::kAfrinic, "2001:43f8:7b0::",
       Data("real/ipv6/afrinic/ipwhois-2001-43f8-7b0---tespok.txt")},
      {Registry::kRipe, "2a00:2381:ffff::1",
       Data("real/ipv6/ripe/ipwhois-2a00-2381-ffff--1-bt.txt")},
      {Registry::kLacnic, "2801:10:c000::",
       Data("real/ipv6/lacnic/ipwhois-2801-10-c000---uco.txt")},
  };
}

std::vector<std::string> Addresses(const std::vector<Held>& held) {
  std::vector<std::string> out;
  for (const Held& h : held) {
    if (out.empty() || out.back() != h.address) out.push_back(h.address);
  }
  return out;
}

// What a lookup answered, and which registries it took. The registries are a set, so one that was
// contacted twice in a lookup counts once.
struct Outcome {
  std::string status;
  std::string server;
  std::string organization;
  std::string range_start;
  std::string range_end;
  std::string country;
  std::set<Registry> asked;
};

// Loads the captures into the loopback registries before each test. Both members are initialized
// before the constructor's body runs, so the loop can use them. The list is kept afterwards
// because the test takes its addresses from it.
class RouteFirst : public ::testing::Test {
 protected:
  RouteFirst() {
    for (const Held& h : held_) servers_.Hold(h.registry, h.address, Reply::Send(h.reply));
  }

  // Looks an address up with a new Who, so nothing from an earlier lookup can show in the outcome.
  // The chain and the routed lookup use the same servers and differ in the route setting alone.
  Outcome Look(const std::string& address, bool route) {
    Settings settings = servers_.MakeSettings();
    settings.route = route;
    Who who(settings);
    // The servers' record of exchanges grows over all lookups of a test. Its size now marks where
    // this lookup's own exchanges begin.
    const std::size_t before = servers_.Exchanges().size();
    // The braces matter: a braced list is evaluated from left to right, so GetIPInfo has finished
    // before the getters read its results. Function arguments in parentheses have no such order.
    Outcome out{who.GetIPInfo(address), who.WhoisServer(), who.Organization(), who.RangeStart(),
                who.RangeEnd(), who.CountryCode(), {}};
    const std::vector<Exchange> exchanges = servers_.Exchanges();
    for (std::size_t i = before; i < exchanges.size(); ++i) out.asked.insert(exchanges[i].registry);
    return out;
  }

  std::vector<Held> held_ = MixedCaptures();
  RegistryServers servers_;
};

TEST_F(RouteFirst, GivesTheChainsAnswerAskingAboutOneRegistryAnAddress) {
  const std::vector<std::string> addresses = Addresses(held_);
  double chain_asked = 0;
  double routed_asked = 0;
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    const Outcome chain = Look(address, false);
    const Outcome routed = Look(address, true);
    // Without this, two lookups that both failed would agree in all fields and pass.
    EXPECT_EQ(chain.status, "OK");
    EXPECT_EQ(routed.status, chain.status);
    EXPECT_EQ(routed.server, chain.server);
    EXPECT_EQ(routed.organization, chain.organization);
    EXPECT_EQ(routed.range_start, chain.range_start);
    EXPECT_EQ(routed.range_end, chain.range_end);
    EXPECT_EQ(routed.country, chain.country);
    // Sums the number of different registries per lookup, not of connections, so a retry does not
    // change the average.
    chain_asked += static_cast<double>(chain.asked.size());
    routed_asked += static_cast<double>(routed.asked.size());
  }
  const double count = static_cast<double>(addresses.size());
  std::printf("registries asked per address: chain %.2f, routed %.2f (%zu addresses)\n",
              chain_asked / count, routed_asked / count, addresses.size());
  EXPECT_LE(routed_asked / count, 1.3);
  // The other side of the comparison: the plain chain has to ask at least 81 registries for the 23
  // addresses. If it asked few as well, the routed figure would show no gain.
  EXPECT_GE(chain_asked / count, 3.5);
}

// The delegated row before IANA's block: JP and KR of APNIC's space to
// their national registries, RIPE's row inside APNIC's /8 to RIPE; nothing
// for space no registry holds.
TEST(HolderRegistry, NamesTheRegistryOfTheMostSpecificTable) {
  const struct {
    const char* address;
    std::optional<Registry> holder;
  } cases[] = {
      {"1.0.16.1", Registry::kJpnic},         {"1.0.0.1", Registry::kApnic},
      {"1.179.112.9", Registry::kRipe},       {"202.218.223.232", Registry::kApnic},
      {"74.125.225.229", Registry::kArin},    {"62.239.237.1", Registry::kRipe},
      {"200.44.33.31", Registry::kLacnic},    {"41.0.0.1", Registry::kAfrinic},
      {"10.0.0.5", std::nullopt},             {"224.0.0.1", std::nullopt},
      {"255.255.255.255", std::nullopt},      {"2001:200::1", Registry::kJpnic},
      {"2001:4860:4860::8888", Registry::kArin}, {"2a00:2381:ffff::1", Registry::kRipe},
      {"2801:10:c000::", Registry::kLacnic},  {"2001:43f8:7b0::", Registry::kAfrinic},
      {"2400:cb00::1", Registry::kApnic},     {"::1", std::nullopt},
      {"fc00::1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // The parse result is dereferenced unchecked, so an address added to the table has to be a
    // valid one.
    EXPECT_EQ(detail::HolderRegistry(*Address::Parse(c.address)), c.holder);
  }
  EXPECT_THAT(std::string(detail::HolderBlockTables().dates), ::testing::HasSubstr("IANA"));
}

// What a reply says of another registry, read from the real captures.
TEST(RegistryReferral, ReadsTransferNotesAndTheNationalRegistryBehindApnic) {
  // The two findings are separate columns: a transfer note says the space has gone to another
  // registry, while a national registry is named by an APNIC object that is itself an answer. The
  // TWNIC row expects neither, since TWNIC is not among the registries a lookup asks. The Google
  // and BT rows check that ordinary records yield no referral.
  const struct {
    const char* capture;
    std::optional<Registry> transferred_to;
    std::optional<Registry> national;
  } cases[] = {
      {"real/today/apnic/rfc1036-whois-report95-1.179.112.0-stub-transferred-to-ripe.txt",
       Registry::kRipe, std::nullopt},
      {"real/today/arin/unam-132.248.0.0-16-transferred-to-lacnic.txt", Registry::kLacnic,
       std::nullopt},
      {"real/arin/weppos-130.66.76.222-ripe-erx-referral.txt", Registry::kRipe, std::nullopt},
      {"real/arin/weppos-144.134.121.81-apnic-erx-referral.txt", Registry::kApnic, std::nullopt},
      {"real/arin/ipwhois-74.125.225.229-google-2015.txt", std::nullopt, std::nullopt},
      {"real/apnic/idx57905757211-101.203.70.90-jp-with-jpnic-mirror.txt", std::nullopt,
       Registry::kJpnic},
      {"real/apnic/ipwhois-210.107.73.73-kr-with-krnic-mirror.txt", std::nullopt,
       Registry::kKrnic},
      {"real/apnic/phpwhois-210.178.148.129-kornet-with-krnic-mirror.txt", std::nullopt,
       Registry::kKrnic},
      {"real/apnic/phpwhois-218.165.121.114-hinet-with-twnic-mirror.txt", std::nullopt,
       std::nullopt},
      {"real/ripe/ipwhois-62.239.237.1-bt-inetnum-route.txt", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capture);
    // Has to come before the two calls below, which read the reply's lines from the shared parser
    // fixture and not from an argument.
    SetReplyText(ReadTestData(c.capture));
    EXPECT_EQ(detail::TransferredTo(ParserFixture().reply_lines), c.transferred_to);
    EXPECT_EQ(detail::NationalRegistryNamed(ParserFixture().reply_lines), c.national);
  }
}

// Builds the exchanges expected of a lookup, in the order given. The query text is part of an
// exchange, so a comparison also fails when the right registry is asked in the wrong form.
std::vector<Exchange> Asked(const std::string& address, std::vector<Registry> registries) {
  std::vector<Exchange> out;
  for (Registry r : registries) out.push_back({r, testing::ChainQuery(r, address)});
  return out;
}

// ARIN's record of space transferred to LACNIC sends the lookup there
// next; APNIC's stub for space gone to RIPE is no answer, and RIPE, which
// its delegated row names, was asked first.
TEST(RouteFirstTransfers, GoWhereTheNoteSays) {
  RegistryServers servers;
  // Registers a capture for the addresses that begin with the prefix. The closing dot in "1.179."
  // keeps the match to whole octets.
  const auto serve = [&servers](Registry r, std::string prefix, std::string_view capture) {
    servers.Hold(r, std::move(prefix), Reply::Send(ReadTestData(capture)));
  };
  serve(Registry::kArin, "132.248.",
        "real/today/arin/unam-132.248.0.0-16-transferred-to-lacnic.txt");
  serve(Registry::kLacnic, "132.248.",
        "real/today/lacnic/unam-132.248.0.0-16-lacnic-after-arin-referral.txt");
  serve(Registry::kApnic, "1.179.",
        "real/today/apnic/rfc1036-whois-report95-1.179.112.0-stub-transferred-to-ripe.txt");
  Settings settings = servers.MakeSettings();
  settings.route = true;
  Who who(settings);

  EXPECT_EQ(who.GetIPInfo("132.248.10.1"), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(Registry::kLacnic));
  // Exactly two exchanges: the note in ARIN's record leads straight to LACNIC, and the registries
  // before ARIN in the chain are left out.
  EXPECT_THAT(servers.Exchanges(),
              ::testing::ElementsAreArray(
                  Asked("132.248.10.1", {Registry::kArin, Registry::kLacnic})));

  // The same Who and servers serve a second lookup, so the first one's two exchanges have to be
  // skipped when the record is compared.
  const std::size_t before = servers.Exchanges().size();
  EXPECT_EQ(who.GetIPInfo("1.179.112.9"), "NotFound");
  // The lookup before this one found an organization with the same Who. An empty name shows both
  // that it was cleared and that APNIC's stub supplied none.
  EXPECT_EQ(who.Organization(), "");
  const std::vector<Exchange> all = servers.Exchanges();
  EXPECT_THAT(std::vector<Exchange>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
              ::testing::ElementsAreArray(Asked(
                  "1.179.112.9", {Registry::kRipe, Registry::kJpnic, Registry::kKrnic,
                                  Registry::kApnic, Registry::kArin, Registry::kLacnic,
                                  Registry::kRadb})));
}

// APNIC's answer for space KRNIC manages sends the lookup to KRNIC, and
// stands when KRNIC gives none.
TEST(RouteFirstTransfers, ApnicsObjectOfANationalRegistryAsksItNext) {
  RegistryServers servers;
  // KRNIC is given no reply for this address, so the lookup it is sent on to comes back empty and
  // APNIC's answer has to survive that.
  servers.Hold(
      Registry::kApnic, "210.107.",
      Reply::Send(ReadTestData("real/apnic/ipwhois-210.107.73.73-kr-with-krnic-mirror.txt")));
  Settings settings = servers.MakeSettings();
  settings.route = true;
  Who who(settings);
  EXPECT_EQ(who.GetIPInfo("210.107.73.73"), "OK");
  // The server named is the one whose answer stands, not KRNIC, which was asked last.
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(Registry::kApnic));
  EXPECT_EQ(who.CountryCode(), "KR");
  EXPECT_THAT(who.WhoisLogs(), ::testing::HasSubstr("DACOM"));
  // The lookup ends after KRNIC: with APNIC's answer in hand, the remaining registries of the
  // chain are not tried.
  EXPECT_THAT(servers.Exchanges(), ::testing::ElementsAreArray(Asked(
                                       "210.107.73.73", {Registry::kApnic, Registry::kKrnic})));
}

// Routed, an address no registry holds goes through the chain as always,
// and a registry that was not asked first keeps its place in it.
TEST(RouteFirstTransfers, AnAddressOfNoRegistryTakesTheChain) {
  // No reply is registered, so no registry finds the address and the lookup runs to the end of the
  // chain.
  RegistryServers servers;
  Settings settings = servers.MakeSettings();
  settings.route = true;
  Who who(settings);
  EXPECT_EQ(who.GetIPInfo("240.0.0.1"), "NotFound");
  EXPECT_THAT(servers.Exchanges(),
              ::testing::ElementsAreArray(Asked(
                  "240.0.0.1", {Registry::kJpnic, Registry::kKrnic, Registry::kApnic,
                                Registry::kArin, Registry::kRipe, Registry::kLacnic,
                                Registry::kRadb})));
}

}  // namespace
}  // namespace ardelink
