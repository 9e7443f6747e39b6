// What a lookup costs while it waits: one exchange with a server that
// answers only after two seconds. The wait should sleep, not spin.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "platform/clock.h"
#include "support/exchange_harness.h"
#include "support/fake_whois_server.h"
#include "support/recording_session.h"

namespace ardelink {
namespace {

double ProcessCpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

void BM_WaitForSlowServer(benchmark::State& state) {
  testing::FakeWhoisServer server;
  // A first write of nothing, then the pause, then the answer.
  server.AlwaysReply(testing::Reply::Chunked("answer after a pause\r\n", {0},
                                             std::chrono::milliseconds(2000)));
  testing::RecordingSession session;  // the production limits: 10 s waits
  testing::ScopedHook hook;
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

}  // namespace
}  // namespace ardelink

BENCHMARK_MAIN();
