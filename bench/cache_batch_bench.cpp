// A log through the answer cache, as the tool is to run it: 5,000 addresses
// drawn unevenly (Zipf-like) from 300 networks over APNIC and RIPE, loopback
// registries that answer 20 ms after each query, 8 worker threads and at
// most 4 exchanges at once with one server. Prints the registry queries and
// wall time of a run of one lookup per network, a run without a cache, a
// first and a second run with one, and the cache file's size per kept
// answer.
//   cache_batch_bench [ADDRESSES] [NETWORKS] [DELAY_MS] [JOBS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ardelink/answer_cache.h"
#include "ardelink/exchange_limit.h"
#include "support/cached_batch.h"
#include "support/network_registries.h"
#include "support/work_dir.h"

namespace {

using ardelink::AnswerCache;
using ardelink::testing::BatchRecord;
using ardelink::testing::NetworkRegistries;
using ardelink::testing::RunCachedBatch;

struct Run {
  std::vector<BatchRecord> records;
  std::size_t queries;
  double seconds;
};

}  // namespace

int main(int argc, char** argv) {
  const std::size_t addresses = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5000;
  const std::size_t networks = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 300;
  const std::chrono::milliseconds delay(argc > 3 ? std::atoi(argv[3]) : 20);
  const int jobs = argc > 4 ? std::atoi(argv[4]) : 8;

  ardelink::testing::WorkDir dir;
  NetworkRegistries registries(networks, delay);
  ardelink::Settings settings = registries.MakeSettings();
  settings.exchange_limiter = std::make_shared<ardelink::ExchangeLimiter>(4);
  const std::vector<std::string> log = registries.ZipfLog(addresses, 16);

  auto timed = [&](const std::vector<std::string>& input, AnswerCache* cache) {
    const std::size_t before = registries.Exchanges();
    const auto start = std::chrono::steady_clock::now();
    Run run;
    run.records = RunCachedBatch(input, settings, cache, jobs);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.queries = registries.Exchanges() - before;
    return run;
  };
  auto print = [](const char* name, const Run& run) {
    std::printf("%-28s %7zu queries %8.2f s\n", name, run.queries, run.seconds);
  };

  const Run per_network = timed(registries.OneAddressEach(), nullptr);
  const Run uncached = timed(log, nullptr);
  const std::string path = (dir.path() / "answers.sqlite").string();
  Run first, second;
  {
    AnswerCache cache(path);
    first = timed(log, &cache);
    second = timed(log, &cache);
  }
  std::size_t differing = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    BatchRecord a = first.records[i], b = second.records[i];
    a.cached = b.cached = false;
    if (!(a == uncached.records[i]) || !(b == uncached.records[i])) ++differing;
  }
  std::printf("%zu addresses, %zu networks, %lld ms a reply, %d jobs, 4 a server\n", addresses,
              networks, static_cast<long long>(delay.count()), jobs);
  print("one lookup per network", per_network);
  print("no cache", uncached);
  print("cache, first run", first);
  print("cache, second run", second);
  std::printf("records differing from the uncached run (besides the cached mark): %zu\n",
              differing);
  // The last connection's close folds the write-ahead log into the file.
  const auto bytes = std::filesystem::file_size(path);
  std::printf("cache file: %ju bytes, %.0f bytes a kept network\n",
              static_cast<std::uintmax_t>(bytes), double(bytes) / double(networks));
  return differing == 0 ? 0 : 1;
}
