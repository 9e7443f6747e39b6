// The bound on exchanges with one server at the same time: the limiter
// alone, and lookups of many threads that share one.

#include "ardelink/exchange_limit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ardelink/who.h"
#include "support/concurrency_gauge.h"
#include "support/fake_whois_server.h"
#include "support/registry_servers.h"
#include "support/reply_fixture.h"

namespace ardelink {
namespace {

using testing::ConcurrencyGauge;
using testing::FakeWhoisServer;
using testing::ReadTestData;
using testing::RegistryServers;
using testing::Reply;
using std::chrono::milliseconds;

constexpr milliseconds kLong{10000};

TEST(ExchangeLimiter, APlaceComesFreeWhenAPermitEnds) {
  ExchangeLimiter limiter(2);
  auto a = limiter.Acquire("whois.example", 43, kLong);
  auto b = limiter.Acquire("whois.example", 43, kLong);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(limiter.InUse("whois.example", 43), 2u);
  // Another port or host is another server.
  EXPECT_TRUE(limiter.Acquire("whois.example", 4343, milliseconds(0)));
  EXPECT_TRUE(limiter.Acquire("other.example", 43, milliseconds(0)));
  EXPECT_FALSE(limiter.Acquire("whois.example", 43, milliseconds(0)));

  std::atomic<bool> got{false};
  std::thread waiter([&] {
    auto c = limiter.Acquire("whois.example", 43, kLong);
    got = static_cast<bool>(c);
  });
  a.Reset();
  waiter.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(limiter.InUse("whois.example", 43), 1u);
  b = ExchangeLimiter::Permit();
  EXPECT_EQ(limiter.InUse("whois.example", 43), 0u);
}

TEST(ExchangeLimiter, AWaitEndsAtItsLimit) {
  ExchangeLimiter limiter(0);  // counts as 1
  EXPECT_EQ(limiter.per_server(), 1u);
  auto held = limiter.Acquire("whois.example", 43, kLong);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(limiter.Acquire("whois.example", 43, milliseconds(100)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(100));
}

TEST(ExchangeLimiter, APermitMayOutliveItsLimiter) {
  auto limiter = std::make_unique<ExchangeLimiter>(1);
  auto permit = limiter->Acquire("whois.example", 43, kLong);
  limiter.reset();
  permit.Reset();
}

// Lookups of 192.41.192.x on `threads` threads; every registry is the one
// server, which answers as JPNIC does for 192.41.192.0/24.
int HighestConcurrency(std::shared_ptr<ExchangeLimiter> limiter, int target, int threads) {
  FakeWhoisServer server;
  ConcurrencyGauge gauge(target);
  const Reply answer = Reply::Send(
      ReadTestData("real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin"));
  server.SetHandler([&](std::string_view) { return gauge.Handle(answer); });
  Settings settings;
  for (auto& s : settings.servers) s = RegistryServer{server.host(), server.port()};
  settings.wait_limit = kLong;
  settings.clock_tick = milliseconds(100);
  settings.exchange_limiter = std::move(limiter);

  std::atomic<int> answered{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      Who who(settings);
      for (int i = 0; i < 2; ++i) {
        if (who.GetIPInfo("192.41.192." + std::to_string(t * 2 + i)) == "OK") ++answered;
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(answered, threads * 2);
  return gauge.highest();
}

TEST(ExchangeLimiter, NoServerSeesMoreThanTheLimitFromManyThreads) {
  constexpr int kLimit = 4;
  constexpr int kThreads = 24;
  // Without a limiter the same lookups do overlap past the limit, so the
  // gauge can see a breach.
  EXPECT_GT(HighestConcurrency(nullptr, kLimit + 1, kThreads), kLimit);
  const int limited = HighestConcurrency(std::make_shared<ExchangeLimiter>(kLimit), kLimit, kThreads);
  EXPECT_LE(limited, kLimit);
  EXPECT_GE(limited, 2);
}

// An exchange that gets no place within the wait limit fails like a connect
// that timed out, and the chain goes on to the next registry.
TEST(ExchangeLimiter, AnExchangeWithoutAPlaceFailsAtTheWaitLimit) {
  RegistryServers servers;
  Settings settings = servers.MakeSettings(milliseconds(50));
  settings.exchange_limiter = std::make_shared<ExchangeLimiter>(1);
  const RegistryServer& jpnic = settings.server(Registry::kJpnic);
  auto held = settings.exchange_limiter->Acquire(jpnic.host, jpnic.port, kLong);
  Who who(settings);
  who.AllLog(kTrue);
  EXPECT_EQ(who.GetIPInfo("192.0.2.1"), "NotFound");
  EXPECT_EQ(servers[Registry::kJpnic].ConnectionCount(), 0u);
  EXPECT_THAT(who.WhoisLogs(), ::testing::HasSubstr("Connct:Time out"));
  EXPECT_FALSE(servers[Registry::kRadb].Queries().empty());
  for (Registry r : {Registry::kKrnic, Registry::kApnic, Registry::kArin, Registry::kRipe,
                     Registry::kLacnic, Registry::kRadb}) {
    EXPECT_EQ(settings.exchange_limiter->InUse(settings.server(r).host, settings.server(r).port),
              0u);
  }
}

}  // namespace
}  // namespace ardelink
