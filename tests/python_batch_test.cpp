// The worker threads under the Python package's lookup_many, without
// Python: order, a cache shared by the threads, and closing with lookups
// under way. Also run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ardelink/answer_cache.h"
#include "batch.h"
#include "lookup_options.h"
#include "support/registry_servers.h"
#include "support/work_dir.h"

namespace ardelink {
namespace {

using python::AnswerRecord;
using python::Batch;
using python::LookupOptions;
using std::chrono::milliseconds;
using testing::RegistryServers;

constexpr milliseconds kLongWait{20000};

LookupOptions OptionsFor(const RegistryServers& servers) {
  LookupOptions options;
  // No exchange here is meant to fail; a long limit keeps a loaded machine
  // from making one fail.
  options.settings = servers.MakeSettings(milliseconds(5000));
  return options;
}

std::vector<AnswerRecord> RunAll(Batch& batch, const std::vector<std::string>& addresses) {
  for (const auto& a : addresses) batch.Submit(a);
  std::vector<AnswerRecord> records;
  while (batch.Pending() > 0) {
    auto r = batch.Next(kLongWait);
    if (!r) break;
    records.push_back(std::move(*r));
  }
  return records;
}

TEST(PythonBatch, AnswersInOrderAndACacheSharedByTheThreads) {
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

  Batch first(OptionsFor(servers), 8, 4, cache, AnswerCache::kDefaultMaxAge);
  const auto records = RunAll(first, addresses);
  ASSERT_EQ(records.size(), addresses.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].answer.address, addresses[i]);
    const bool nobody = i % held.size() == held.size() - 1;
    EXPECT_EQ(records[i].answer.status, nobody ? "NotFound" : "OK") << addresses[i];
  }
  EXPECT_EQ(records[0].answer.whois_server, "127.0.0.2");

  const std::size_t asked = servers.Exchanges().size();
  Batch second(OptionsFor(servers), 8, 4, cache, AnswerCache::kDefaultMaxAge);
  const auto again = RunAll(second, addresses);
  ASSERT_EQ(again.size(), addresses.size());
  for (std::size_t i = 0; i < again.size(); ++i) {
    EXPECT_TRUE(again[i].cached) << addresses[i];
    EXPECT_EQ(again[i].answer.address, addresses[i]);
    EXPECT_EQ(again[i].organization, records[i].organization);
  }
  EXPECT_EQ(servers.Exchanges().size(), asked);
}

TEST(PythonBatch, ClosingDropsWhatWaitsAndWaitsForWhatRuns) {
  RegistryServers servers;
  testing::HoldCapturedAnswers(servers, milliseconds(200));
  Batch batch(OptionsFor(servers), 4, 4, nullptr, AnswerCache::kDefaultMaxAge);
  constexpr std::size_t kAddresses = 100;  // 5 s of lookups at 4 a time
  for (std::size_t n = 0; n < kAddresses; ++n) batch.Submit("192.41.192." + std::to_string(n));
  EXPECT_FALSE(batch.Next(milliseconds(0)).has_value());
  const auto one = batch.Next(kLongWait);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->answer.status, "OK");
  batch.Close();
  // What had not started was never asked.
  EXPECT_LT(servers.Exchanges().size(), kAddresses);
  EXPECT_THROW(batch.Submit("192.41.192.1"), std::logic_error);
  EXPECT_THROW(batch.Next(milliseconds(0)), std::logic_error);
}

}  // namespace
}  // namespace ardelink
