/*
 * Drives AskRdap over HTTPS on loopback and checks how it classes each outcome: a network, not
 * found, a placeholder, refused, unreachable, failed or no service. Three servers stand on
 * separate loopback addresses; the bootstrap names the first two, so a request that reaches the
 * third means a redirect or link was followed too far. A test installs handlers and then calls
 * Ask, which uses the bootstrap and limits as they are at that moment, so some tests change them
 * between calls. Besides the kind, the host and the list of exchanges show which way the answer
 * came.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ardelink/address.h"
#include "ardelink/https_getter.h"
#include "rdap/bootstrap.h"
#include "rdap/rdap_query.h"
#include "support/fake_https_server.h"
#include "support/test_data.h"
#include "support/work_dir.h"

namespace ardelink {
namespace {

using detail::AskRdap;
using detail::RdapAnswer;
using testing::FakeHttpsServer;
using testing::HttpsReply;
using Kind = RdapAnswer::Kind;

// Two registries' services on loopback: the first answers for everything
// but 203.0.113.0/24, which is the second's.
class RdapQueryTest : public ::testing::Test {
 protected:
  testing::WorkDir dir;
  // The certificate covers the outsider's address as well, so when that server goes unasked the
  // reason is the bootstrap's list and not a failed TLS handshake.
  testing::TestCertificates certificates{{"IP:127.0.0.1", "IP:127.0.0.2", "IP:127.0.0.3"},
                                         dir.path().string()};
  FakeHttpsServer first{certificates, "127.0.0.1"};
  FakeHttpsServer second{certificates, "127.0.0.2"};
  FakeHttpsServer outsider{certificates, "127.0.0.3"};
  std::shared_ptr<HttpsGetter> getter = MakeHttpsGetter();
  detail::RdapBootstrap bootstrap = *detail::RdapBootstrap::Read(
      R"({"services": [[["0.0.0.0/0", "::/0"], [")" + first.base_url() + R"("]],
                       [["203.0.113.0/24"], [")" + second.base_url() + R"("]]]})");
  // Two attempts are allowed so that the tests can tell outcomes that are tried again, such as
  // silence, from those that are not, such as a refusal.
  detail::RdapAsk ask = [this] {
    detail::RdapAsk given;
    given.wait = std::chrono::milliseconds(3000);
    given.attempts = 2;
    given.ca_file = certificates.ca_file;
    return given;
  }();

  RdapAnswer Ask(const char* address) {
    return AskRdap(*getter, bootstrap, *Address::Parse(address), ask);
  }
};

TEST_F(RdapQueryTest, ARealAnswerIsTheNetworkAndItsHostAndTextAreKept) {
  const std::string ripe = testing::ReadTestData("rdap/ripe/ipwhois-62.239.237.1.json");
  // Only the exact path gets the network, so this also pins how the request is built from the
  // service's URL and the address.
  first.SetHandler([&](std::string_view path) {
    return path == "/ip/62.239.237.1" ? HttpsReply::Json(ripe) : HttpsReply::Json("{}", 404);
  });
  const RdapAnswer answer = Ask("62.239.237.1");
  ASSERT_EQ(answer.kind, Kind::kNetwork) << answer.failure;
  EXPECT_EQ(answer.network->range_start, "62.239.237.0");
  EXPECT_EQ(answer.network->holder, "UDC");
  EXPECT_EQ(answer.host, "127.0.0.1");
  ASSERT_EQ(answer.exchanges.size(), 1U);
  EXPECT_EQ(answer.exchanges[0].text, ripe);

  // The service answers, but with a network that does not hold the address.
  first.SetHandler([&](std::string_view) { return HttpsReply::Json(ripe); });
  EXPECT_EQ(Ask("62.239.238.1").kind, Kind::kNotFound);
  first.SetHandler([](std::string_view) { return HttpsReply::Json(R"({"errorCode": 404})", 404); });
  EXPECT_EQ(Ask("62.239.237.1").kind, Kind::kNotFound);
  first.SetHandler([](std::string_view) {
    // This range holds every IPv4 address, so the check that the network holds the address passes,
    // and the placeholder mark alone decides the kind.
    return HttpsReply::Json(R"({"startAddress": "0.0.0.0", "endAddress": "255.255.255.255", "name": "IANA-BLK"})");
  });
  EXPECT_EQ(Ask("62.239.237.1").kind, Kind::kPlaceholder);
}

TEST_F(RdapQueryTest, TooManyQueriesIsARefusalWithItsPause) {
  first.SetHandler([](std::string_view) {
    HttpsReply refusal = HttpsReply::Json(R"({"errorCode": 429})", 429);
    refusal.headers.push_back("Retry-After: 300");
    return refusal;
  });
  const RdapAnswer answer = Ask("192.0.2.1");
  EXPECT_EQ(answer.kind, Kind::kRefused);
  ASSERT_TRUE(answer.retry_after);
  EXPECT_EQ(answer.retry_after->count(), 300);
  EXPECT_EQ(first.paths().size(), 1U);  // a refusal is not asked again
}

TEST_F(RdapQueryTest, RedirectsAreFollowedToTheRegistriesServicesOnly) {
  const std::string ripe = testing::ReadTestData("rdap/ripe/ipwhois-62.239.237.1.json");
  // Four cases by path: a redirect to the other registry's service, one to a host the bootstrap
  // does not name, one back to the same URL, and one whose URL carries a user part.
  first.SetHandler([&](std::string_view path) {
    if (path == "/ip/62.239.237.1") return HttpsReply::Redirect(second.base_url() + "ip/62.239.237.1");
    if (path == "/ip/62.239.237.2") return HttpsReply::Redirect(outsider.base_url() + "ip/62.239.237.2");
    if (path == "/ip/62.239.237.3") return HttpsReply::Redirect(first.base_url() + "ip/62.239.237.3");
    return HttpsReply::Redirect("https://user@" + std::string("127.0.0.1:1/x"));
  });
  second.SetHandler([&](std::string_view) { return HttpsReply::Json(ripe); });
  // The outsider would give a good answer if asked, so the failure below can only come from the
  // redirect being turned down.
  outsider.SetHandler([&](std::string_view) { return HttpsReply::Json(ripe); });

  const RdapAnswer followed = Ask("62.239.237.1");
  ASSERT_EQ(followed.kind, Kind::kNetwork) << followed.failure;
  EXPECT_EQ(followed.host, "127.0.0.2");
  // The redirect and the final answer are kept as separate exchanges, while host names the server
  // that gave the answer, not the one first asked.
  EXPECT_EQ(followed.exchanges.size(), 2U);

  const RdapAnswer outside = Ask("62.239.237.2");
  EXPECT_EQ(outside.kind, Kind::kFailed);
  EXPECT_NE(outside.failure.find("outside the registries"), std::string::npos) << outside.failure;
  // The target is checked before it is contacted: an answer fetched and then thrown away would
  // leave a path here.
  EXPECT_TRUE(outsider.paths().empty());

  // The first server is an allowed target, so the check on hosts cannot end this loop; only the
  // limit on redirects does.
  const RdapAnswer loop = Ask("62.239.237.3");
  EXPECT_EQ(loop.kind, Kind::kFailed);
  EXPECT_NE(loop.failure.find("too many redirects"), std::string::npos) << loop.failure;
  EXPECT_EQ(Ask("62.239.237.4").kind, Kind::kFailed);

  // Where a regional registry sends its members' data: NIC.br's service,
  // which IANA's files do not name.
  EXPECT_TRUE(detail::RedirectAllowed(bootstrap, detail::HostOfUrl("https://rdap.registro.br/ip/187.36.0.0")));
  EXPECT_TRUE(detail::RedirectAllowed(bootstrap, "127.0.0.2"));
  // The first three contain the permitted host's name but must not pass: one has it as the start
  // of a longer name, one uses plain http, and one puts a user part before it.
  for (const char* url : {"https://rdap.registro.br.example/ip/1", "http://rdap.registro.br/ip/1",
                          "https://user@rdap.registro.br/ip/1", "https://evil.example/"}) {
    EXPECT_FALSE(detail::RedirectAllowed(bootstrap, detail::HostOfUrl(url))) << url;
  }
}

// A regional answer that points to the national registry's data of the
// network: that answer is the holder's when it holds the address.
TEST_F(RdapQueryTest, ARelatedLinkToANationalServiceGivesItsAnswer) {
  const auto regional = [](const std::string& link) {
    return R"({"objectClassName": "ip network", "startAddress": "203.0.113.0",
               "endAddress": "203.0.113.255", "name": "REGIONAL", "remarks": [{"description": ["Regional"]}],
               "links": [{"rel": "related", "type": "application/rdap+json", "href": ")" +
           link + R"("}]})";
  };
  second.SetHandler([](std::string_view path) {
    if (path == "/ip/203.0.113.9") {
      return HttpsReply::Json(R"({"objectClassName": "ip network", "startAddress": "203.0.113.0",
          "endAddress": "203.0.113.127", "remarks": [{"description": ["National"]}]})");
    }
    return HttpsReply::Json(R"({"objectClassName": "ip network", "startAddress": "198.51.100.0",
        "endAddress": "198.51.100.255", "remarks": [{"description": ["Elsewhere"]}]})");
  });
  outsider.SetHandler([](std::string_view) { return HttpsReply::Json("{}"); });
  // The second's host is a service the bootstrap names (for 192.0.2.0/24);
  // the first answers for the rest.
  bootstrap = *detail::RdapBootstrap::Read(
      R"({"services": [[["0.0.0.0/0"], [")" + first.base_url() + R"("]],
                       [["192.0.2.0/24"], [")" + second.base_url() + R"("]]]})");
  std::string link;
  // The handler captures link by reference and reads it when a request arrives, so each case below
  // just sets link before calling Ask. It must be set first, or the previous case's link is
  // served.
  first.SetHandler([&](std::string_view) { return HttpsReply::Json(regional(link)); });

  link = second.base_url() + "ip/203.0.113.9";
  const RdapAnswer national = Ask("203.0.113.9");
  ASSERT_EQ(national.kind, Kind::kNetwork) << national.failure;
  EXPECT_EQ(national.network->holder, "National");
  EXPECT_EQ(national.host, "127.0.0.2");
  EXPECT_EQ(national.exchanges.size(), 2U);

  // One that does not hold the address, or a host outside the registries:
  // the regional answer stands.
  for (const std::string& other : {second.base_url() + "ip/198.51.100.1",
                                   outsider.base_url() + "ip/203.0.113.9"}) {
    link = other;
    const RdapAnswer answer = Ask("203.0.113.9");
    ASSERT_EQ(answer.kind, Kind::kNetwork) << other;
    EXPECT_EQ(answer.network->holder, "Regional") << other;
    EXPECT_EQ(answer.host, "127.0.0.1") << other;
  }
  EXPECT_TRUE(outsider.paths().empty());
}

TEST_F(RdapQueryTest, SilenceFloodsAndDepthEndWithinTheBounds) {
  first.SetHandler([](std::string_view path) {
    if (path == "/ip/192.0.2.1") return HttpsReply::Stall();
    // Spaces are allowed before a JSON value, so nothing in this stream is wrong in itself; only
    // the bound on size can end it.
    if (path == "/ip/192.0.2.2") return HttpsReply::Flood(std::string(1 << 16, ' '));
    if (path == "/ip/192.0.2.3") return HttpsReply::Json(std::string(10000, '[') + std::string(10000, ']'));
    return HttpsReply::Json("{\"startAddress\": ");
  });
  // Two silent attempts of 300 ms take about 0.6 s, well under the 5 s allowed below, which leaves
  // room for a slow machine.
  ask.wait = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  const RdapAnswer silent = Ask("192.0.2.1");
  EXPECT_EQ(silent.kind, Kind::kUnreachable);
  EXPECT_EQ(silent.exchanges.size(), 2U);  // both attempts
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  // A long wait again, so that the flood is stopped by its size and not by the clock, which would
  // give another kind of failure.
  ask.wait = std::chrono::milliseconds(10000);
  const RdapAnswer flood = Ask("192.0.2.2");  // 50 MiB would follow
  EXPECT_EQ(flood.kind, Kind::kFailed);
  EXPECT_NE(flood.failure.find("over"), std::string::npos) << flood.failure;
  const RdapAnswer deep = Ask("192.0.2.3");
  EXPECT_EQ(deep.kind, Kind::kFailed);
  EXPECT_NE(deep.failure.find("deeper"), std::string::npos) << deep.failure;
  // JSON that breaks off is a failure, not "not found": the service did not say that it lacks the
  // address.
  EXPECT_EQ(Ask("192.0.2.4").kind, Kind::kFailed);
  // No service for the address: nothing is asked.
  bootstrap = *detail::RdapBootstrap::Read(R"({"services": []})");
  EXPECT_EQ(Ask("192.0.2.5").kind, Kind::kNoService);
}

}  // namespace
}  // namespace ardelink
