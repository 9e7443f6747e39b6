/*
 * Checks how RDAP JSON is read into a network's range, holder, country and abuse mailbox, and how
 * a bootstrap table picks the service to ask. Recorded answers are loaded from test data, cut down
 * to their body and passed to ReadNetworkObject, whose result gives either a network or a problem
 * text. Hand-written bodies then cover refusals, ranges given by prefixes alone and placeholder
 * blocks. The bootstrap test stands apart: it looks up addresses and AS numbers in the built-in
 * table and in a small one parsed on the spot.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ardelink/address.h"
#include "rdap/bootstrap.h"
#include "rdap/json_bounds.h"
#include "rdap/network_object.h"
#include "support/rdap_answers.h"
#include "support/test_data.h"

namespace ardelink {
using testing::BodyOf;
using testing::kRealAnswers;
using testing::RealAnswer;
using testing::ReadTestData;
namespace {

using detail::ReadNetworkObject;

// A recorded HTTP answer holds its head; a stored one is the body alone.
std::string BodyOf(const std::string& recorded) {
  // The body is found by its first brace, not by the blank line after the head, so a recording
  // whose head held a '{' would be cut too early. With no brace at all the result is empty.
  if (!recorded.starts_with("HTTP/")) return recorded;
  const std::size_t body = recorded.find('{');
  return body == std::string::npos ? std::string() : recorded.substr(body);
}

// One recorded answer, its file named relative to rdap/ in the test data, and what must be read
// from it. The fields are compared as exact text, case included, and an empty string means that
// the answer must give nothing there, not that the check is skipped.
struct RealAnswer {
  const char* file;
  const char* range_start;
  const char* range_end;
  const char* holder;
  const char* country;
  const char* abuse_email;
};

// Read by hand from each answer: the range (ends zero-padded or with a
// "/32" suffix as the registry wrote them), the registrant's name, else the
// first description, else the network's name; the abuse entity's mailbox.
constexpr RealAnswer kRealAnswers[] = {
    // AFRINIC's objects of the time name the holder by its organisation's
    // handle only, and give no abuse entity.
    {"afrinic/ipwhois-196.11.240.215.json", "196.11.239.0", "196.11.246.255", "ORG-VSA1-AFRINIC",
     "ZA", ""},
    {"afrinic/ipwhois-2001-43f8-7b0--.json", "2001:43f8:7b0::", "2001:43f8:7b0:ffff:ffff:ffff:ffff:ffff",
     "ORG-TA38-AFRINIC", "KE", ""},
    {"afrinic/nicinfo-196.216.2.20.http.txt", "196.216.2.0", "196.216.3.255", "ORG-AFNC1-AFRINIC", "ZA",
     ""},
    {"apnic/ipwhois-2001-240-10c-1--ca20-9d1d.json", "2001:240::",
     "2001:240:ffff:ffff:ffff:ffff:ffff:ffff", "Japan Network Information Center", "JP", ""},
    {"apnic/ipwhois-210.107.73.73.json", "210.107.0.0", "210.107.127.255", "DACOM Corp.", "KR",
     "hostmaster@nic.or.kr"},
    {"apnic/nicinfo-61.181.2.38.http.txt", "61.181.0.0", "61.181.255.255",
     "China Unicom Tianjin province network", "CN", "hqs-ipabuse@chinaunicom.cn"},
    {"apnic/whoisit-1.1.1.1-apnic-labs.json", "1.1.1.0", "1.1.1.255",
     "APNIC and Cloudflare DNS Resolver project", "AU", "helpdesk@apnic.net"},
    // ARIN gives no country member; its abuse contact may sit under the
    // registrant.
    {"arin/ipwhois-2001-4860-4860--8888.json", "2001:4860::", "2001:4860:ffff:ffff:ffff:ffff:ffff:ffff",
     "Google Inc.", "", "arin-contact@google.com"},
    {"arin/ipwhois-74.125.225.229.json", "74.125.0.0", "74.125.255.255", "Google Inc.", "",
     "arin-contact@google.com"},
    // The network's own abuse entity, not the registrant's.
    {"arin/nicinfo-108.45.128.208.http.txt", "108.0.0.0", "108.57.255.255",
     "MCI Communications Services, Inc. d/b/a Verizon Business", "", "abuse@verizon.net"},
    {"arin/nicinfo-2604-180-3-2e2--d865.http.txt", "2604:180::", "2604:180:ffff:ffff:ffff:ffff:ffff:ffff",
     "RamNode LLC", "", "abuse@ramnode.com"},
    {"lacnic/ipwhois-200.57.141.161.json", "200.57.141.161", "200.57.141.161",
     "Triara.com, S.A. de C.V.", "MX", "operacion.redes@TRIARA.COM"},
    {"lacnic/ipwhois-2801-10-c000--.json", "2801:10:c000::", "2801:10:c000::",
     "Universidad Catolica de Oriente", "CO", "sistemas.red@UCO.EDU.CO"},
    // Roles written "technical, abuse" in one string; the entity has no card.
    {"lacnic/nicinfo-201.127.0.1.http.txt", "201.127.0.0", "201.127.255.255", "Uninet S.A. de C.V.", "",
     ""},
    {"nicbr/nicinfo-187.36.192.120.http.txt", "187.36.0.0", "187.39.255.255", "CLARO S.A.", "BR", ""},
    {"ripe/ipwhois-2a00-2381-ffff--1.json", "2a00:2381:ffff::", "2a00:2381:ffff:0:ffff:ffff:ffff:ffff",
     "BT World IPv6 Launch", "GB", "zzdnsr@bt.com"},
    {"ripe/ipwhois-62.239.237.1.json", "62.239.237.0", "62.239.237.255", "UDC", "GB", "zzdnsr@bt.com"},
    {"ripe/nicinfo-194.85.61.205.http.txt", "194.85.61.0", "194.85.61.255", "RU NCC Network", "RU",
     "ip-reg@ripn.net"},
    {"ripe/nicinfo-2001-41d0-2-193d--5.http.txt", "2001:41d0::", "2001:41d0:f:ffff:ffff:ffff:ffff:ffff",
     "OVH", "FR", "lir@ovh.net"},
    // Registrants with no card (an organisation, maintainers): the
    // description names the holder.
    {"ripe/whoisit-130.59.0.0-legacy-parent-0-0.json", "130.59.0.0", "130.59.255.255",
     "Zurich, Switzerland", "CH", "abuse@switch.ch"},
};

TEST(RdapAnswersTest, EveryRealAnswerGivesItsRangeHolderCountryAndAbuseMailbox) {
  for (const RealAnswer& answer : kRealAnswers) {
    SCOPED_TRACE(answer.file);
    const auto read = ReadNetworkObject(BodyOf(ReadTestData(std::string("rdap/") + answer.file)));
    // The network is dereferenced below, so a failed read must stop here. ASSERT leaves the whole
    // test, and the answers after this one go unchecked, while a mismatch in the EXPECT lines lets
    // the loop go on.
    ASSERT_TRUE(read.network) << read.problem;
    EXPECT_EQ(read.network->range_start, answer.range_start);
    EXPECT_EQ(read.network->range_end, answer.range_end);
    EXPECT_EQ(read.network->holder, answer.holder);
    EXPECT_EQ(read.network->country, answer.country);
    EXPECT_EQ(read.network->abuse_email, answer.abuse_email);
    EXPECT_FALSE(read.network->placeholder);
  }
}

TEST(RdapAnswersTest, WhatIsNoNetworkOrPastTheBoundsIsNoAnswer) {
  struct Case {
    const char* name;
    std::string body;
    const char* problem;
  };
  // Each row breaks one rule, and the rows for the bounds are built so that no other fault
  // explains the refusal. "deep" has 10000 brackets properly closed, so only its depth is wrong.
  // "large" is a well-formed JSON string of kLongestRdapBody letters plus two quotes, two bytes
  // past the bound. "cut short" lacks just its closing brace.
  const Case kCases[] = {
      {"not JSON", "<html>busy</html>", "no JSON object"},
      {"cut short", R"({"objectClassName": "ip network", "startAddress": "192.0.2.0")", "no JSON object"},
      {"an array", "[1, 2]", "no JSON object"},
      {"an error", R"({"errorCode": 404, "title": "Not Found"})", "an error: Not Found"},
      {"a domain", R"({"objectClassName": "domain", "ldhName": "example.net"})", "no IP network"},
      {"no range", R"({"objectClassName": "ip network", "name": "X"})", "names no range"},
      {"backwards", R"({"startAddress": "192.0.2.9", "endAddress": "192.0.2.1"})", "names no range"},
      {"two families", R"({"startAddress": "192.0.2.0", "endAddress": "2001:db8::"})", "names no range"},
      {"deep", std::string(10000, '[') + std::string(10000, ']'), "nested deeper than 64"},
      {"large", "\"" + std::string(detail::kLongestRdapBody, 'a') + "\"", "over the bound"},
      {"invalid UTF-8", "{\"startAddress\": \"192.0.2.0\", \"name\": \"\xff\"}", "no JSON object"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto read = ReadNetworkObject(c.body);
    EXPECT_FALSE(read.network);
    // Only a fragment is looked for, so the wording around it may change, but a body refused for a
    // different reason still fails the row.
    EXPECT_NE(read.problem.find(c.problem), std::string::npos) << read.problem;
  }
  // Brackets inside strings are text, not depth.
  const std::string quoted = R"({"startAddress": "192.0.2.0", "endAddress": "192.0.2.255", "name": ")" +
                             std::string(1000, '[') + "\\\"" + R"("})";
  // The name is 1000 brackets followed by an escaped quote. A depth scan that ended the string at
  // that quote would take the real closing quote for the start of another string and lose its
  // place.
  EXPECT_TRUE(ReadNetworkObject(quoted).network);
}

TEST(RdapAnswersTest, PrefixesAloneGiveTheRangeAndPlaceholdersAreMarked) {
  const auto cidrs = ReadNetworkObject(
      R"({"objectClassName": "ip network", "cidr0_cidrs": [{"v4prefix": "192.0.2.0", "length": 25},
          {"v4prefix": "192.0.2.128", "length": 25}], "arin_originas0_originautnums": [64500, "64501", 64500]})");
  ASSERT_TRUE(cidrs.network) << cidrs.problem;
  EXPECT_EQ(cidrs.network->range_start, "192.0.2.0");
  EXPECT_EQ(cidrs.network->range_end, "192.0.2.255");
  // The list holds 64500 twice and 64501 as a string. Both JSON types are taken, a repeat is
  // dropped, and the order of first appearance is kept.
  EXPECT_EQ(cidrs.network->origin_as, "AS64500 AS64501");

  // Such a block is still returned as a network with its flag set, not as a problem, so a caller
  // can tell "no real holder here" from an answer that could not be read.
  for (const char* body : {
           R"({"startAddress": "0.0.0.0", "endAddress": "255.255.255.255", "name": "IANA-BLK"})",
           R"({"startAddress": "6.0.0.0", "endAddress": "13.115.255.255", "name": "NON-RIPE-NCC-MANAGED-ADDRESS-BLOCK"})",
           R"({"startAddress": "1.179.112.0", "endAddress": "1.179.127.255", "name": "STUB-1-179-112SLASH20", "country": "ZZ"})",
       }) {
    SCOPED_TRACE(body);
    const auto read = ReadNetworkObject(body);
    ASSERT_TRUE(read.network);
    EXPECT_TRUE(read.network->placeholder);
  }
}

TEST(RdapBootstrapTest, TheMostSpecificPrefixOrNumberRangeNamesTheService) {
  const detail::RdapBootstrap& built_in = detail::BuiltInRdapBootstrap();
  // Gives the first service, or an empty string where the table has none, which keeps front() off
  // an empty list. Parse's result is dereferenced unchecked, so the argument must be a valid
  // address.
  const auto service = [&](const char* address) {
    const auto services = built_in.ServiceFor(*Address::Parse(address));
    return services.empty() ? std::string() : services.front();
  };
  EXPECT_EQ(service("1.1.1.1"), "https://rdap.apnic.net/");
  EXPECT_EQ(service("74.125.225.229"), "https://rdap.arin.net/registry/");
  EXPECT_EQ(service("62.239.237.1"), "https://rdap.db.ripe.net/");
  EXPECT_EQ(service("2001:43f8:7b0::"), "https://rdap.afrinic.net/rdap/");
  EXPECT_EQ(service("2801:10:c000::"), "https://rdap.lacnic.net/rdap/");
  EXPECT_EQ(service("10.0.0.1"), "");
  // The std::uint32_t picks the lookup by AS number over the one by address. The ASSERT has to
  // come first, since front() on an empty vector is undefined.
  ASSERT_FALSE(built_in.ServiceFor(std::uint32_t{278}).empty());
  EXPECT_EQ(built_in.ServiceFor(std::uint32_t{278}).front(), "https://rdap.lacnic.net/rdap/");

  std::string problem;
  const auto mirror = detail::RdapBootstrap::Read(R"({"publication": "2026-12-01T00:00:00Z", "services": [
      [["192.0.0.0/8"], ["http://plain.example/", "https://wide.example/rdap"]],
      [["192.0.2.0/24", "2001:db8::/32"], ["https://narrow.example/"]],
      [["64496-64511"], ["https://systems.example/"]]]})", &problem);
  ASSERT_TRUE(mirror) << problem;
  EXPECT_EQ(mirror->ServiceFor(*Address::Parse("192.0.2.1")), std::vector<std::string>{"https://narrow.example/"});
  EXPECT_EQ(mirror->ServiceFor(*Address::Parse("192.0.3.1")), std::vector<std::string>{"https://wide.example/rdap/"});
  EXPECT_EQ(mirror->ServiceFor(*Address::Parse("2001:db8::1")), std::vector<std::string>{"https://narrow.example/"});
  EXPECT_EQ(mirror->ServiceFor(std::uint32_t{64500}), std::vector<std::string>{"https://systems.example/"});
  // These are an empty text, an object without services, services of the wrong type and an entry
  // that is no pair of lists. Each must give no table and a reason, not an empty table.
  for (const char* bad : {"", "{}", R"({"services": {}})", R"({"services": [["x"]]})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(detail::RdapBootstrap::Read(bad, &problem));
    EXPECT_FALSE(problem.empty());
  }
}

}  // namespace
}  // namespace ardelink
