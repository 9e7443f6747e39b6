#ifndef ARDELINK_TESTS_SUPPORT_CACHED_BATCH_H
#define ARDELINK_TESTS_SUPPORT_CACHED_BATCH_H

// A batch of lookups on worker threads with the answer cache, the way the
// tool is to run one. Needs tools/ardelink on the include path.

#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ardelink/answer_cache.h"
#include "ardelink/who.h"
#include "block_gate.h"
#include "once_per_key.h"
#include "support/lookup_outcome.h"

namespace ardelink::testing {

// What a host prints of one address.
struct BatchRecord {
  std::string status, organization, range, country, server;
  bool cached = false;
  bool operator==(const BatchRecord&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const BatchRecord& r) {
  return out << r.status << " | " << r.organization << " | " << r.range << " | " << r.country
             << " | " << r.server << (r.cached ? " | cached" : "");
}

inline BatchRecord RecordOf(const CachedAnswer& a) {
  return {a.status, a.organization_jp, a.range_start + " ～ " + a.range_end, a.country,
          a.whois_server, true};
}

// Every address on `jobs` threads, one Who a thread. An address seen before
// in the run reuses its first answer; with a cache, an address found there
// asks nothing, and a miss asks the cache again inside the block gate before
// it asks the registries.
inline std::vector<BatchRecord> RunCachedBatch(const std::vector<std::string>& addresses,
                                               const Settings& settings, AnswerCache* cache,
                                               int jobs) {
  std::vector<BatchRecord> records(addresses.size());
  tool::OncePerKey<BatchRecord> once;
  tool::BlockGate gate;
  std::atomic<std::size_t> next{0};
  auto from_cache = [&](const std::string& address) -> std::optional<BatchRecord> {
    if (cache == nullptr) return std::nullopt;
    const auto hit = cache->Find(address, AnswerCache::kDefaultMaxAge);
    if (!hit) return std::nullopt;
    return RecordOf(*hit);
  };
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j) {
    workers.emplace_back([&] {
      Who who(settings);
      for (std::size_t i; (i = next++) < addresses.size();) {
        const std::string& address = addresses[i];
        records[i] = once.Get(address, [&] {
          if (auto hit = from_cache(address)) return *hit;
          std::optional<tool::BlockGate::Pass> pass;
          if (cache != nullptr) pass.emplace(gate.Enter(address));
          if (auto hit = from_cache(address)) return *hit;
          const LookupOutcome o = LookUpWith(who, address);
          const BatchRecord r{o.status, o.organization, o.range, o.country, o.server};
          if (cache != nullptr) {
            cache->Store(AnswerCache::FromLookup(who, kTrue, address, r.status));
          }
          return r;
        });
      }
    });
  }
  for (auto& w : workers) w.join();
  return records;
}

}  // namespace ardelink::testing

#endif
