/*
 * Runs whole lookups through Who against loopback servers, to check when it turns from port-43
 * whois to RDAP and what it reports afterwards. The fixture prepares Settings in which every
 * registry points at a closed port and a bootstrap file sends all addresses to one fake HTTPS
 * service. Each lookup test sets the transport before it constructs its Who, then reads the
 * accessors after GetIPInfo. The paths seen by the HTTPS server and the queries counted by the
 * fake registries show which side was asked. The last test uses RefusalMemory alone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>

#include "ardelink/address.h"
#include "ardelink/https_getter.h"
#include "ardelink/refusal_memory.h"
#include "ardelink/who.h"
#include "support/closed_port.h"
#include "support/fake_https_server.h"
#include "support/fake_whois_server.h"
#include "support/registry_servers.h"
#include "support/rdap_answers.h"
#include "support/test_data.h"
#include "support/work_dir.h"

namespace ardelink {
namespace {

using testing::FakeHttpsServer;
using testing::HttpsReply;

// Every port-43 registry refuses the connection; one loopback RDAP
// service answers for every address with the real answers.
class RdapLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::map<std::string, std::string> answers;
    for (const testing::RealAnswer& real : testing::kRealAnswers) {
      // The key is the address as ToString spells it, because the handler matches the requested
      // path letter for letter. An IPv6 address keyed in another spelling would miss and get the
      // 404.
      answers["/ip/" + Address::Parse(real.address)->ToString()] =
          testing::BodyOf(testing::ReadTestData(std::string("rdap/") + real.file));
    }
    // The map is captured by value: it is a local of SetUp, and the handler is called long after
    // SetUp has returned.
    server.SetHandler([answers](std::string_view path) {
      const auto found = answers.find(std::string(path));
      return found == answers.end() ? HttpsReply::Json(R"({"errorCode": 404})", 404)
                                    : HttpsReply::Json(found->second);
    });
    bootstrap = (dir.path() / "bootstrap.json").string();
    std::ofstream(bootstrap) << R"({"services": [[["0.0.0.0/0", "::/0"], [")" << server.base_url()
                             << R"("]]]})";
    const std::uint16_t closed = testing::ClosedPort();
    for (RegistryServer& registry : settings.servers) registry = {"127.0.0.1", closed};
    settings.SetWaitLimit(std::chrono::milliseconds(2000));
    settings.connection_attempts = 1;
    settings.rdap_bootstrap_file = bootstrap;
    settings.rdap_ca_file = certificates.ca_file;
    settings.https_getter = MakeHttpsGetter();
  }

  // The order of these members matters: certificates takes dir's path and server takes
  // certificates, and members are built in the order they are declared.
  testing::WorkDir dir;
  testing::TestCertificates certificates{{"IP:127.0.0.1"}, dir.path().string()};
  FakeHttpsServer server{certificates};
  std::string bootstrap;
  Settings settings;
};

TEST_F(RdapLookupTest, AutoAnswersEveryRealAnswersAddressWherePort43IsClosed) {
  settings.transport = Transport::kAuto;
  // One Who serves all the answers, so a value left over from the lookup before would show: the
  // ARIN rows expect an empty country right after a row that gives "AU".
  Who who(settings);
  who.OrgJapan(kFalse);
  for (const testing::RealAnswer& real : testing::kRealAnswers) {
    SCOPED_TRACE(real.file);
    ASSERT_EQ(who.GetIPInfo(real.address), "OK");
    EXPECT_EQ(who.RangeStart(), real.range_start);
    EXPECT_EQ(who.RangeEnd(), real.range_end);
    EXPECT_EQ(who.Organization(), real.holder);
    EXPECT_EQ(who.CountryCode(), real.country);
    EXPECT_EQ(who.AbuseEmail(), real.abuse_email);
    EXPECT_EQ(who.WhoisServer(), "127.0.0.1");
    EXPECT_EQ(who.AnsweredOver(), "rdap");
    // The port-43 registries that could not be reached stay named.
    EXPECT_FALSE(who.Skipped().empty());
  }
  // Over port 43 alone, nothing answers.
  settings.transport = Transport::kWhois;
  Who whois_only(settings);
  EXPECT_EQ(whois_only.GetIPInfo("62.239.237.1"), "NotFound");
  EXPECT_EQ(whois_only.ExchangesAnswered(), 0);
}

TEST_F(RdapLookupTest, RdapAloneAsksNoPort43AndAutoAsksRdapAtTheFirstUnheardRegistry) {
  settings.transport = Transport::kRdap;
  {
    Who who(settings);
    who.AllLog(kTrue);
    ASSERT_EQ(who.GetIPInfo("62.239.237.1"), "OK");
    EXPECT_EQ(who.AnsweredOver(), "rdap");
    EXPECT_EQ(who.FirstFailure(), "");
    // The registries in these settings all point at the closed port, so any attempt over port 43
    // would have left a name here.
    EXPECT_TRUE(who.Skipped().empty());
    EXPECT_NE(who.WhoisLogs().find("RDAP " + server.base_url() + "ip/62.239.237.1"), std::string::npos);
    EXPECT_NE(who.WhoisLogs().find("BT-CORPORATE"), std::string::npos);
    EXPECT_EQ(who.GetIPInfo("192.0.2.1"), "NotFound");  // the service's 404
  }
  // Every registry heard over port 43, RIPE holding the address: no RDAP.
  testing::RegistryServers registries;
  registries.Hold(Registry::kRipe, "62.239.",
                  testing::Reply::Send(
                      testing::ReadTestData("real/ripe/ipwhois-62.239.237.1-bt-inetnum-route.txt")));
  Settings heard = registries.MakeSettings(std::chrono::milliseconds(2000));
  heard.transport = Transport::kAuto;
  heard.rdap_bootstrap_file = settings.rdap_bootstrap_file;
  heard.rdap_ca_file = settings.rdap_ca_file;
  heard.https_getter = settings.https_getter;
  // The lookups above already reached the RDAP service, so the checks below compare against this
  // count and not against zero.
  const std::size_t asked = server.paths().size();
  {
    Who who(heard);
    ASSERT_EQ(who.GetIPInfo("62.239.237.1"), "OK");
    EXPECT_EQ(who.AnsweredOver(), "whois");
    EXPECT_EQ(server.paths().size(), asked);
  }
  // JPNIC cannot be heard: RDAP answers at once, and no later registry is
  // asked over port 43.
  heard.server(Registry::kJpnic) = settings.server(Registry::kJpnic);
  const auto queries_before = registries.Queries();
  Who who(heard);
  ASSERT_EQ(who.GetIPInfo("62.239.237.1"), "OK");
  EXPECT_EQ(who.AnsweredOver(), "rdap");
  EXPECT_EQ(server.paths().size(), asked + 1);
  EXPECT_EQ(registries.Queries(), queries_before);
  EXPECT_EQ(who.Skipped(), std::vector<std::string>{"127.0.0.1"});
}

TEST_F(RdapLookupTest, TooManyQueriesIsRefusedAndThePauseKeepsTheServiceUnasked) {
  server.SetHandler([](std::string_view) {
    HttpsReply refusal = HttpsReply::Json(R"({"errorCode": 429})", 429);
    refusal.headers.push_back("Retry-After: 60");
    return refusal;
  });
  settings.transport = Transport::kRdap;
  Who who(settings);
  EXPECT_EQ(who.GetIPInfo("62.239.237.1"), "Refused");
  // A different address in the same network range: the pause belongs to the service, not to the
  // address asked about. The single path counted below shows that this second refusal came from
  // memory.
  EXPECT_EQ(who.GetIPInfo("62.239.237.2"), "Refused");
  EXPECT_EQ(server.paths().size(), 1U);
  ASSERT_EQ(who.Skipped().size(), 1U);
  EXPECT_EQ(who.Skipped()[0], "127.0.0.1");
}

// A server that said how long to wait is not asked before that, whatever
// the pause.
TEST(RefusalMemoryTest, AWaitTheServerAskedForOutlastsAShorterPause) {
  RefusalMemory memory;
  memory.Refused("rdap.example", "refused: too many queries", std::chrono::seconds(60));
  memory.Refused("whois.example", "access denied");
  // With a pause of zero the first refusal still counts, since its own 60 seconds have not passed.
  // The second carries no wait, so the pause alone decides: forgotten at zero, remembered at ten
  // minutes.
  EXPECT_EQ(memory.Recent("rdap.example", RefusalMemory::Clock::duration::zero()),
            "refused: too many queries");
  EXPECT_EQ(memory.Recent("whois.example", RefusalMemory::Clock::duration::zero()), std::nullopt);
  EXPECT_EQ(memory.Recent("whois.example", std::chrono::minutes(10)), "access denied");
}

}  // namespace
}  // namespace ardelink
