// Ordered batches of the lookup service on worker threads: order, a cache
// shared by the threads, and closing with lookups under way. Also run
// under ThreadSanitizer.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ardelink/answer_cache.h"
#include "ardelink/lookups.h"
#include "support/registry_servers.h"
#include "support/work_dir.h"

namespace ardelink {
namespace {

using std::chrono::milliseconds;
using testing::RegistryServers;

constexpr milliseconds kLongWait{20000};

LookupConfig ConfigFor(const RegistryServers& servers, std::shared_ptr<AnswerCache> cache) {
  LookupConfig config;
  // No exchange here is meant to fail; a long limit keeps a loaded machine
  // from making one fail.
  config.settings = servers.MakeSettings(milliseconds(5000));
  config.cache = std::move(cache);
  return config;
}

std::vector<Record> RunAll(LookupBatch& batch, const std::vector<std::string>& addresses) {
  for (const auto& a : addresses) batch.Submit(a);
  batch.EndInput();
  std::vector<Record> records;
  while (auto r = batch.Next(kLongWait)) records.push_back(std::move(*r));
  return records;
}

TEST(LookupBatch, AnswersInOrderAndACacheSharedByTheThreads) {
  RegistryServers servers;
  testing::HoldCapturedAnswers(servers, milliseconds(5));
  testing::WorkDir dir;
  auto cache = std::make_shared<AnswerCache>((dir.path() / "answers.sqlite").string());
  // The first address inside each held answer's range; the last block is
  // nobody's.
  const std::vector<std::pair<std::string, int>> held = {
      {"192.41.192.", 0}, {"211.222.66.", 128}, {"210.107.73.", 0}, {"204.115.2.", 0},
      {"198.51.100.", 0}, {"62.97.102.", 112},  {"200.44.33.", 0},  {"192.0.2.", 0}};
  std::vector<std::string> addresses;
  for (int n = 0; n < 8; ++n) {
    for (const auto& [block, first] : held) addresses.push_back(block + std::to_string(first + n));
  }

  Lookups first_run(ConfigFor(servers, cache));
  LookupBatch first(first_run, 8);
  const auto records = RunAll(first, addresses);
  ASSERT_EQ(records.size(), addresses.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].address, addresses[i]);
    const bool nobody = i % held.size() == held.size() - 1;
    EXPECT_EQ(StatusText(records[i]), nobody ? "NotFound" : "OK") << addresses[i];
  }
  EXPECT_EQ(records[0].whois_server, "127.0.0.2");

  const std::size_t asked = servers.Exchanges().size();
  Lookups second_run(ConfigFor(servers, cache));
  LookupBatch second(second_run, 8);
  const auto again = RunAll(second, addresses);
  ASSERT_EQ(again.size(), addresses.size());
  for (std::size_t i = 0; i < again.size(); ++i) {
    EXPECT_TRUE(again[i].cached) << addresses[i];
    EXPECT_EQ(again[i].address, addresses[i]);
    EXPECT_EQ(again[i].organization_jp, records[i].organization_jp);
  }
  EXPECT_EQ(servers.Exchanges().size(), asked);
}

TEST(LookupBatch, ClosingDropsWhatWaitsAndWaitsForWhatRuns) {
  RegistryServers servers;
  testing::HoldCapturedAnswers(servers, milliseconds(200));
  Lookups lookups(ConfigFor(servers, nullptr));
  LookupBatch batch(lookups, 4);
  constexpr std::size_t kAddresses = 100;  // 5 s of lookups at 4 a time
  for (std::size_t n = 0; n < kAddresses; ++n) batch.Submit("192.41.192." + std::to_string(n));
  EXPECT_FALSE(batch.Next(milliseconds(0)).has_value());
  const auto one = batch.Next(kLongWait);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->status, LookupStatus::kOk);
  batch.Close();
  // What had not started was never asked, and nothing is pending.
  EXPECT_LT(servers.Exchanges().size(), kAddresses);
  EXPECT_EQ(batch.Pending(), 0U);
  EXPECT_FALSE(batch.Next(milliseconds(0)).has_value());
}

}  // namespace
}  // namespace ardelink
