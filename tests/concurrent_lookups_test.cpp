// Many threads looking up at once against the loopback chain: every result
// is the one the same lookup gives on its own.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ardelink/who.h"
#include "platform/clock.h"
#include "support/lookup_outcome.h"
#include "support/registry_servers.h"

namespace ardelink {
namespace {

using testing::RegistryServers;

testing::LookupOutcome LookUp(const Settings& settings, const std::string& ip) {
  Who who(settings);
  who.AllLog(kTrue);
  return testing::LookUpWith(who, ip);
}

constexpr int kThreads = 64;
constexpr int kLookupsPerThread = 50;

TEST(ConcurrentLookups, SixtyFourThreadsOfFiftyGiveTheSerialResults) {
  RegistryServers servers;
  testing::HoldCapturedAnswers(servers);
  // No exchange here is meant to fail; a long limit keeps a loaded machine
  // from making one fail.
  const Settings settings = servers.MakeSettings(std::chrono::milliseconds(5000));
  std::vector<std::string> ips;
  for (const std::string& block : testing::HeldBlocks()) {
    for (int last : {7, 130}) ips.push_back(block + std::to_string(last));
  }

  std::vector<testing::LookupOutcome> serial;
  for (const auto& ip : ips) serial.push_back(LookUp(settings, ip));
  // The answers came from all over the chain.
  EXPECT_EQ(serial.front().server, "127.0.0.2");
  EXPECT_EQ(serial[8].country, "カナダ (CA)");
  EXPECT_EQ(serial.back().status, "NotFound");

  // Each thread keeps only what differs from the serial run.
  struct Mismatch {
    int thread, lookup;
    testing::LookupOutcome got;
  };
  std::vector<std::vector<Mismatch>> mismatches(kThreads);
  std::latch start(kThreads);
  const std::int64_t began = detail::NowMs();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kLookupsPerThread; ++i) {
        const std::size_t which = static_cast<std::size_t>(t + i) % ips.size();
        testing::LookupOutcome got = LookUp(settings, ips[which]);
        if (!(got == serial[which])) mismatches[t].push_back({t, i, std::move(got)});
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const std::int64_t lasted = detail::NowMs() - began;

  std::size_t total = 0;
  for (const auto& per_thread : mismatches) {
    total += per_thread.size();
    for (const Mismatch& m : per_thread) {
      const std::size_t which = static_cast<std::size_t>(m.thread + m.lookup) % ips.size();
      ADD_FAILURE() << "thread " << m.thread << " lookup " << m.lookup << " of " << ips[which]
                    << "\n  got      " << m.got << "\n  expected " << serial[which];
      if (total > 10) break;
    }
  }
  EXPECT_EQ(total, 0u);
  RecordProperty("lookups", kThreads * kLookupsPerThread);
  RecordProperty("elapsed_ms", static_cast<int>(lasted));
  RecordProperty("exchanges", static_cast<int>(servers.Exchanges().size()));
}

}  // namespace
}  // namespace ardelink
