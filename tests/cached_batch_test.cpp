// A batch over a log with the answer cache: registries asked once per
// network at most, not at all the second time, the same records as
// without a cache, and two batches at once on one file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ardelink/answer_cache.h"
#include "ardelink/exchange_limit.h"
#include "support/cached_batch.h"
#include "support/network_registries.h"
#include "support/work_dir.h"

namespace ardelink {
namespace {

using testing::BatchRecord;
using testing::NetworkRegistries;
using testing::RunCachedBatch;
using testing::WorkDir;

// The records without the mark of where they came from.
std::vector<BatchRecord> Unmarked(std::vector<BatchRecord> records) {
  // The parameter is a copy, so the caller's records keep their marks and the second run can still
  // be checked for `cached` after this comparison.
  for (auto& r : records) r.cached = false;
  return records;
}

TEST(CachedBatch, AsksEachNetworkOnceAndNothingTheSecondTime) {
  WorkDir dir;
  NetworkRegistries registries(40, std::chrono::milliseconds(0));
  Settings settings = registries.MakeSettings();
  settings.exchange_limiter = std::make_shared<ExchangeLimiter>(4);
  const std::vector<std::string> log = registries.ZipfLog(800, 16);

  // Run without a cache on one address per network, this sets the budget: the exchange count read
  // next is the most the first cached run may add.
  RunCachedBatch(registries.OneAddressEach(), settings, nullptr, 8);
  const std::size_t one_per_network = registries.Exchanges();
  const std::vector<BatchRecord> uncached = RunCachedBatch(log, settings, nullptr, 8);
  // The uncached records are the yardstick for both cached runs, so a failed lookup here ends the
  // test at once.
  for (const auto& r : uncached) ASSERT_EQ(r.status, "OK") << r;

  AnswerCache cache((dir.path() / "answers.sqlite").string());
  // The count is a running total, so it is read again here to leave out the exchanges of the two
  // uncached runs.
  std::size_t before = registries.Exchanges();
  const std::vector<BatchRecord> first = RunCachedBatch(log, settings, &cache, 8);
  // An upper bound and not an equality, which leaves room for a log that misses some networks.
  EXPECT_LE(registries.Exchanges() - before, one_per_network);
  EXPECT_EQ(Unmarked(first), uncached);

  before = registries.Exchanges();
  const std::vector<BatchRecord> second = RunCachedBatch(log, settings, &cache, 8);
  EXPECT_EQ(registries.Exchanges(), before);
  EXPECT_EQ(Unmarked(second), uncached);
  for (const auto& r : second) EXPECT_TRUE(r.cached) << r;
}

TEST(CachedBatch, TwoBatchesAtOnceOnOneFileBothKeepTheirAnswers) {
  WorkDir dir;
  const std::string path = (dir.path() / "answers.sqlite").string();
  NetworkRegistries registries(40, std::chrono::milliseconds(0));
  const Settings settings = registries.MakeSettings();
  const std::vector<std::string> log_a = registries.ZipfLog(300, 1);
  const std::vector<std::string> log_b = registries.ZipfLog(300, 2);
  std::vector<BatchRecord> a, b;
  // Each thread opens its own cache object, so the two batches share the file and not an
  // `AnswerCache`. Each also writes only its own result vector.
  std::thread run_a([&] {
    AnswerCache cache(path);
    a = RunCachedBatch(log_a, settings, &cache, 4);
  });
  std::thread run_b([&] {
    AnswerCache cache(path);
    b = RunCachedBatch(log_b, settings, &cache, 4);
  });
  // Both joins must come before `a` and `b` are read. By then the threads' cache objects are
  // destroyed too, so the one opened below finds only what reached the file.
  run_a.join();
  run_b.join();
  AnswerCache cache(path);
  // Looking up both logs through one cache shows whether either batch lost answers to the other.
  for (const auto* log : {&log_a, &log_b}) {
    for (const std::string& address : *log) {
      EXPECT_TRUE(cache.Find(address, AnswerCache::ServersKey(settings), AnswerCache::kDefaultMaxAge)
                      .has_value())
          << address;
    }
  }
  for (const auto& r : a) EXPECT_EQ(r.status, "OK");
  for (const auto& r : b) EXPECT_EQ(r.status, "OK");
}

}  // namespace
}  // namespace ardelink
