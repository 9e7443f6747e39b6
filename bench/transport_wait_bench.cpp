// What a lookup costs while it waits: one exchange with a server that
// answers only after two seconds, and a whole lookup through three slow
// registries. The waits should sleep, not spin.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "ardelink/who.h"
#include "platform/clock.h"
#include "support/exchange_harness.h"
#include "support/fake_whois_server.h"
#include "support/recording_session.h"
#include "support/registry_servers.h"
#include "support/reply_fixture.h"

namespace ardelink {
namespace {

double CpuSeconds(int who) {
  rusage r{};
  getrusage(who, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// The whole process, fake servers included: an upper bound.
double ProcessCpuSeconds() { return CpuSeconds(RUSAGE_SELF); }
// The calling thread alone: what the lookup itself spends.
double ThreadCpuSeconds() { return CpuSeconds(RUSAGE_THREAD); }

void BM_WaitForSlowServer(benchmark::State& state) {
  testing::FakeWhoisServer server;
  // A first write of nothing, then the pause, then the answer.
  server.AlwaysReply(testing::Reply::Chunked("answer after a pause\r\n", {0},
                                             std::chrono::milliseconds(2000)));
  testing::RecordingSession session;  // the production limits: 10 s waits
  testing::ScopedHook hook{session};
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    double cpu_start = ProcessCpuSeconds();
    auto wall_start = detail::NowMs();
    bool ok = testing::Exchange(session, server.host(), server.port(), "192.0.2.1");
    wall += static_cast<double>(detail::NowMs() - wall_start) / 1e3;
    cpu += ProcessCpuSeconds() - cpu_start;
    if (!ok) state.SkipWithError("exchange failed");
  }
  state.counters["wall_s"] = wall / static_cast<double>(state.iterations());
  state.counters["process_cpu_ms"] = 1e3 * cpu / static_cast<double>(state.iterations());
  state.counters["cpu_per_wall_pct"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_WaitForSlowServer)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// JPNIC and KRNIC have nothing, APNIC holds the address; each answers only
// after `kPause`. The lookup runs with the production limits.
void BM_WaitingLookup(benchmark::State& state) {
  constexpr std::chrono::milliseconds kPause{600};
  testing::RegistryServers servers;
  auto slow = [&](Registry r, testing::Reply reply) {
    reply.chunks = {0};
    reply.pause = kPause;
    servers.Answer(r, reply);
  };
  slow(Registry::kJpnic, testing::NothingHere(Registry::kJpnic));
  slow(Registry::kKrnic, testing::NothingHere(Registry::kKrnic));
  slow(Registry::kApnic, testing::Reply::Send(testing::ReadTestData(
                             "real/apnic/phpwhois-218.165.121.114-hinet-with-twnic-mirror.txt")));
  Settings settings;
  settings.servers = servers.MakeSettings().servers;
  Who who(settings);
  double process_cpu = 0, thread_cpu = 0, wall = 0;
  for (auto _ : state) {
    const double process_start = ProcessCpuSeconds();
    const double thread_start = ThreadCpuSeconds();
    const auto wall_start = detail::NowMs();
    if (who.GetIPInfo("218.165.121.114") != "OK") state.SkipWithError("lookup failed");
    wall += static_cast<double>(detail::NowMs() - wall_start) / 1e3;
    thread_cpu += ThreadCpuSeconds() - thread_start;
    process_cpu += ProcessCpuSeconds() - process_start;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["wall_s"] = wall / n;
  state.counters["lookup_cpu_ms"] = 1e3 * thread_cpu / n;
  state.counters["lookup_cpu_per_wall_pct"] = 100.0 * thread_cpu / wall;
  state.counters["cpu_per_wall_pct"] = 100.0 * process_cpu / wall;
}
BENCHMARK(BM_WaitingLookup)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ardelink

BENCHMARK_MAIN();
