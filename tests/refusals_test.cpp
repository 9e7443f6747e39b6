// A registry that refuses to answer (access denied, a rate limit) is no
// "nothing here": its turn ends refused, a lookup no later registry answers
// is "Refused", the registry is left alone for the pause, and an answer
// that came past a registry that could not be asked says which.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ardelink/lookups.h"
#include "ardelink/refusal_memory.h"
#include "ardelink/who.h"
#include "parsers/refusal_texts.h"
#include "platform/codepage.h"
#include "support/parser_run.h"
#include "support/registry_servers.h"
#include "support/reply_fixture.h"
#include "support/work_dir.h"

namespace ardelink {
namespace {

using testing::ReadTestData;
using testing::RegistryServers;
using testing::Reply;
using ::testing::ElementsAre;

constexpr const char* kRipeDenied = "made-up/ripe-error-201-access-denied.txt";
constexpr const char* kRipeDeniedLine = "%ERROR:201: access denied for 127.0.0.1";
constexpr const char* kTelecomItalia = "real/ripe/phpwhois-151.99.187.181-telecomitalia-2025.txt";
constexpr const char* kTelecomItaliaAddress = "151.99.187.181";

std::optional<std::string> RefusalOf(const std::string& reply) {
  testing::SetReplyText(reply);
  const auto line = detail::RefusalLine(testing::ParserFixture().reply_lines);
  if (!line) return std::nullopt;
  return detail::EncodeUtf8(*line);
}

TEST(RefusalTexts, TellARefusalFromAnyOtherReply) {
  const struct {
    const char* name;
    std::string reply;
    std::optional<std::string> refusal;
  } kCases[] = {
      {"RIPE access denied (made up)", ReadTestData(kRipeDenied), kRipeDeniedLine},
      {"RIPE connections exceeded (made up)",
       "% This is the RIPE Database query service.\n\n%ERROR:306: connections exceeded\n",
       "%ERROR:306: connections exceeded"},
      {"AFRINIC cannot ask ARIN (real)",
       ReadTestData("real/today/afrinic/"
                    "rfc1036-whois-report127-154.6.207.5-temporary-unable-to-query-arin.txt"),
       "% The WHOIS is temporary unable to query ARIN for the requested resource. Please try "
       "again later."},
      {"ARIN rate limit (made up)", ReadTestData("made-up/arin-rate-limit.txt"),
       "Query rate limit exceeded. Please try again later."},
      {"LACNIC rate limit (real)", ReadTestData("real/lacnic/phpwhois-rate-limit-exceeded.txt"),
       "Query rate limit exceeded"},
      {"RIPE record (real)", ReadTestData(kTelecomItalia), std::nullopt},
      {"RIPE nothing here", "%ERROR:101: no entries found\n", std::nullopt},
      {"an object's remark quotes a limit",
       "inetnum: 192.0.2.0 - 192.0.2.255\nremarks: rate limit exceeded on the uplink\n",
       std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RefusalOf(c.reply), c.refusal);
  }
}

class RefusingRipe : public ::testing::Test {
 protected:
  void SetUp() override {
    servers.Answer(Registry::kRipe, Reply::Send(ReadTestData(kRipeDenied)));
  }

  std::size_t RipeQueries() const {
    return servers.Queries()[static_cast<std::size_t>(Registry::kRipe)].size();
  }

  RegistryServers servers;
  const std::string ripe = RegistryServers::Host(Registry::kRipe);
};

TEST_F(RefusingRipe, ARefusalNoLaterRegistryMakesGoodIsRefused) {
  Who who(servers.MakeSettings());
  who.AllLog(kTrue);
  EXPECT_EQ(who.GetIPInfo(kTelecomItaliaAddress), "Refused");
  EXPECT_EQ(who.FirstFailure(), ripe + ": " + kRipeDeniedLine);
  EXPECT_THAT(who.Skipped(), ElementsAre(ripe));
  EXPECT_EQ(who.WhoisServer(), "");
  // The registry's own text is in the transcript, and the chain went on.
  EXPECT_THAT(who.WhoisLogs(), ::testing::HasSubstr(kRipeDeniedLine));
  EXPECT_EQ(servers.Queries()[static_cast<std::size_t>(Registry::kRadb)].size(), 1U);
  // RIPE was asked without the personal objects it counts.
  EXPECT_THAT(servers.Queries()[static_cast<std::size_t>(Registry::kRipe)],
              ElementsAre(std::string("--no-personal ") + kTelecomItaliaAddress));
}

TEST_F(RefusingRipe, ALaterRegistrysAnswerStandsAndNamesTheRefuser) {
  servers.Answer(Registry::kLacnic,
                 Reply::Send(ReadTestData("real/lacnic/phpwhois-200.44.33.31-ve-cidr.txt")));
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("200.44.33.31"), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(Registry::kLacnic));
  EXPECT_THAT(who.Skipped(), ElementsAre(ripe));
}

TEST_F(RefusingRipe, ARefusingRegistryIsLeftAloneForThePause) {
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo(kTelecomItaliaAddress), "Refused");
  EXPECT_EQ(who.GetIPInfo("151.99.187.182"), "Refused");
  EXPECT_EQ(RipeQueries(), 1U);
  // Refused at once, with the text RIPE gave.
  EXPECT_EQ(who.FirstFailure(), ripe + ": " + kRipeDeniedLine);
  EXPECT_THAT(who.Skipped(), ElementsAre(ripe));

  // Without a pause it is asked every time.
  Settings eager = servers.MakeSettings();
  eager.refusal_pause = std::chrono::milliseconds(0);
  Who asks_again(eager);
  EXPECT_EQ(asks_again.GetIPInfo(kTelecomItaliaAddress), "Refused");
  EXPECT_EQ(asks_again.GetIPInfo(kTelecomItaliaAddress), "Refused");
  EXPECT_EQ(RipeQueries(), 3U);
}

TEST_F(RefusingRipe, ObjectsSharingAMemoryShareTheRefusal) {
  Settings settings = servers.MakeSettings();
  settings.refusal_memory = std::make_shared<RefusalMemory>();
  Who first(settings);
  Who second(settings);
  EXPECT_EQ(first.GetIPInfo(kTelecomItaliaAddress), "Refused");
  EXPECT_EQ(second.GetIPInfo(kTelecomItaliaAddress), "Refused");
  EXPECT_EQ(RipeQueries(), 1U);
  // One of its own: asked.
  Who alone(servers.MakeSettings());
  EXPECT_EQ(alone.GetIPInfo(kTelecomItaliaAddress), "Refused");
  EXPECT_EQ(RipeQueries(), 2U);
}

TEST_F(RefusingRipe, OneServiceAsksARefusingRegistryOnceForABatch) {
  testing::WorkDir dir;
  LookupConfig config;
  config.settings = servers.MakeSettings();
  config.cache = std::make_shared<AnswerCache>((dir.path() / "answers.sqlite").string());
  Lookups lookups(config);
  LookupBatch batch(lookups, 1);
  constexpr int kAddresses = 100;
  for (int i = 0; i < kAddresses; ++i) batch.Submit("151.99.187." + std::to_string(i));
  batch.EndInput();
  int refused = 0;
  while (auto record = batch.Next(std::chrono::seconds(30))) {
    EXPECT_EQ(record->status, LookupStatus::kRefused) << record->address;
    EXPECT_EQ(StatusText(*record), "Refused");
    EXPECT_EQ(record->first_failure, ripe + ": " + kRipeDeniedLine);
    EXPECT_FALSE(Keepable(*record));
    ++refused;
  }
  EXPECT_EQ(refused, kAddresses);
  EXPECT_EQ(RipeQueries(), 1U);
  // Nothing was kept: asked again, it is refused again, not served.
  EXPECT_FALSE(lookups.LookUp("151.99.187.200").cached);
}

TEST(DegradedAnswer, ListsTheRegistriesItCamePastAndIsNotKept) {
  RegistryServers servers;
  servers.Answer(Registry::kJpnic, Reply::Reset());
  servers.Answer(Registry::kRipe, Reply::Send(ReadTestData(kTelecomItalia)));
  testing::WorkDir dir;
  LookupConfig config;
  config.settings = servers.MakeSettings();
  config.settings.connection_attempts = 1;
  config.cache = std::make_shared<AnswerCache>((dir.path() / "answers.sqlite").string());
  Lookups lookups(config);
  const Record record = lookups.LookUp(kTelecomItaliaAddress);
  EXPECT_EQ(record.status, LookupStatus::kOk);
  EXPECT_EQ(record.organization_en, "Telecom Italia SPA");
  EXPECT_THAT(record.skipped, ElementsAre(RegistryServers::Host(Registry::kJpnic)));
  EXPECT_FALSE(Keepable(record));
  Lookups later(config);
  EXPECT_FALSE(later.LookUp(kTelecomItaliaAddress).cached);
}

TEST(DegradedAnswer, AWholeChainSkipsNothing) {
  RegistryServers servers;
  servers.Answer(Registry::kRipe, Reply::Send(ReadTestData(kTelecomItalia)));
  LookupConfig config;
  config.settings = servers.MakeSettings();
  const Record record = Lookups(config).LookUp(kTelecomItaliaAddress);
  EXPECT_EQ(record.status, LookupStatus::kOk);
  EXPECT_TRUE(record.skipped.empty());
}

}  // namespace
}  // namespace ardelink
