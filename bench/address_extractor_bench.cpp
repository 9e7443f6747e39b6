// The cost of finding addresses in a large web server log, fed in the
// tool's 64 KiB pieces: a log of IPv4 clients only, and one where half the
// clients write IPv6 (bare, and in brackets in the error lines). 100
// distinct clients each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "ardelink/address_extractor.h"

namespace ardelink {
namespace {

std::string Client(int i, bool ipv6) {
  char text[64];
  if (ipv6) {
    std::snprintf(text, sizeof text, "2001:db8:%x::%x", 0x100 + i, 7 * i + 1);
  } else {
    std::snprintf(text, sizeof text, "203.0.%d.%d", i, 2 * i + 1);
  }
  return text;
}

// About `size` bytes of combined-format lines, with now and then an error
// log line that names the client too.
std::string Log(std::size_t size, bool mixed) {
  std::string log;
  log.reserve(size + 512);
  for (unsigned line = 0; log.size() < size; ++line) {
    const int i = static_cast<int>((line * 37) % 100);
    const bool ipv6 = mixed && i % 2 == 1;
    const std::string client = Client(i, ipv6);
    if (line % 10 == 9) {
      log += "2026/12/21 01:02:03 [error] 812#812: *1 open() \"/srv/www/favicon.ico\" failed "
             "(2: No such file or directory), client: " + (ipv6 ? "[" + client + "]" : client) +
             ", server: example.org, request: \"GET /favicon.ico HTTP/1.1\"\n";
    } else {
      log += client + " - - [21/Dec/2026:01:02:03 +0000] \"GET /articles/" +
             std::to_string(line % 997) +
             "/index.html HTTP/1.1\" 200 5123 \"https://example.org/\" \"Mozilla/5.0 (X11; "
             "Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
             "Safari/537.36\"\n";
    }
  }
  return log;
}

void BM_ExtractFromLog(benchmark::State& state, bool mixed) {
  const std::string log = Log(static_cast<std::size_t>(state.range(0)) << 20, mixed);
  constexpr std::size_t kPiece = 64 * 1024;
  std::size_t found = 0;
  for (auto _ : state) {
    found = 0;
    AddressExtractor extractor([&](const std::string&) { ++found; });
    for (std::size_t at = 0; at < log.size(); at += kPiece) {
      extractor.Feed(std::string_view(log).substr(at, kPiece));
    }
    extractor.Finish();
    benchmark::DoNotOptimize(found);
  }
  state.counters["addresses"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}
BENCHMARK_CAPTURE(BM_ExtractFromLog, ipv4, false)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExtractFromLog, mixed, true)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ardelink

BENCHMARK_MAIN();
