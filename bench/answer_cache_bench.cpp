// The answer cache: a store (one transaction each, and in batches), a look-up
// that hits among many kept ranges, one that misses, and the file's size
// for each kept answer. The transcript kept is a real ARIN answer.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ardelink/answer_cache.h"
#include "support/reply_fixture.h"

namespace ardelink {
namespace {

std::string Dotted(std::uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
         std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
}

// A /24 for network n, from 1.0.0.0 on.
CachedAnswer Network(std::uint32_t n, const std::string& transcript) {
  const std::uint32_t first = 0x01000000u + n * 256;
  CachedAnswer a;
  a.address = Dotted(first + 1);
  a.status = "OK";
  a.range_start = Dotted(first);
  a.range_end = Dotted(first + 255);
  a.range_first = first;
  a.range_last = first + 255;
  a.organization_jp = "Example Networks " + std::to_string(n);
  a.organization_en = a.organization_jp;
  a.country_code = "US";
  a.country = "アメリカ合衆国 (US)";
  a.whois_server = "whois.arin.net";
  a.whois_logs = transcript;
  a.answered_at = AnswerCache::Now();
  return a;
}

class CacheFile {
 public:
  CacheFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ardelink-bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    folder_ = pattern;
  }
  ~CacheFile() { std::filesystem::remove_all(folder_); }
  std::string path() const { return (folder_ / "answers.sqlite").string(); }
  // The database with its write-ahead log.
  std::uintmax_t Bytes() const {
    std::uintmax_t total = 0;
    for (const char* tail : {"", "-wal"}) {
      std::error_code ignored;
      const auto size = std::filesystem::file_size(path() + tail, ignored);
      if (!ignored) total += size;
    }
    return total;
  }

 private:
  std::filesystem::path folder_;
};

const std::string& Transcript() {
  static const std::string text =
      testing::ReadTestData("real/arin/ipwhois-74.125.225.229-google-2015.txt");
  return text;
}

void BM_StoreOneATransaction(benchmark::State& state) {
  CacheFile file;
  AnswerCache cache(file.path());
  std::uint32_t n = 0;
  for (auto _ : state) cache.Store(Network(n++, Transcript()));
  state.counters["bytes_per_answer"] = static_cast<double>(file.Bytes()) / n;
}
BENCHMARK(BM_StoreOneATransaction);

void BM_StoreBatchesOf100(benchmark::State& state) {
  CacheFile file;
  AnswerCache cache(file.path());
  std::uint32_t n = 0;
  for (auto _ : state) {
    std::vector<CachedAnswer> batch;
    for (int i = 0; i < 100; ++i) batch.push_back(Network(n++, Transcript()));
    cache.Store(batch);
  }
  state.SetItemsProcessed(n);
  state.counters["bytes_per_answer"] = static_cast<double>(file.Bytes()) / n;
}
BENCHMARK(BM_StoreBatchesOf100);

// Argument: kept ranges. Half the look-ups fall inside a kept /24, half in
// the gaps between them (every other /24 is kept).
void BM_Find(benchmark::State& state) {
  CacheFile file;
  AnswerCache cache(file.path());
  const auto kept = static_cast<std::uint32_t>(state.range(0));
  std::vector<CachedAnswer> batch;
  for (std::uint32_t n = 0; n < kept; ++n) {
    batch.push_back(Network(n * 2, Transcript()));
    if (batch.size() == 1000) {
      cache.Store(batch);
      batch.clear();
    }
  }
  cache.Store(batch);
  std::mt19937 random(16);
  std::int64_t hits = 0;
  std::int64_t finds = 0;
  for (auto _ : state) {
    const std::uint32_t address = 0x01000000u + random() % (kept * 2 * 256);
    hits += cache.Find(Dotted(address), AnswerCache::kDefaultMaxAge).has_value();
    ++finds;
  }
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(finds);
  state.counters["bytes_per_answer"] = static_cast<double>(file.Bytes()) / kept;
}
BENCHMARK(BM_Find)->Arg(1000)->Arg(100000);

}  // namespace
}  // namespace ardelink

BENCHMARK_MAIN();
