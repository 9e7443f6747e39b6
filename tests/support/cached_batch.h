#ifndef ARDELINK_TESTS_SUPPORT_CACHED_BATCH_H
#define ARDELINK_TESTS_SUPPORT_CACHED_BATCH_H

// A batch of lookups on worker threads with the answer cache, the way the
// tool runs one.

#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ardelink/answer_cache.h"
#include "ardelink/lookups.h"
#include "ardelink/record.h"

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

// Every address through the lookup service on `jobs` threads, as the tool
// runs a batch. An address seen before in the run reuses its first answer;
// with a cache, an address found there asks nothing, and a miss asks the
// cache again inside the block gate before it asks the registries.
inline std::vector<BatchRecord> RunCachedBatch(const std::vector<std::string>& addresses,
                                               const Settings& settings, AnswerCache* cache,
                                               int jobs) {
  LookupConfig config;
  config.settings = settings;
  config.per_server = 0;
  // Not owned: the caller's cache outlives the run.
  if (cache != nullptr) config.cache = std::shared_ptr<AnswerCache>(std::shared_ptr<void>(), cache);
  Lookups lookups(std::move(config));
  LookupBatch batch(lookups, static_cast<unsigned>(jobs));
  for (const std::string& address : addresses) batch.Submit(address);
  batch.EndInput();
  std::vector<BatchRecord> records;
  while (auto r = batch.Next(std::chrono::seconds(60))) {
    records.push_back({std::string(StatusText(*r)), r->organization_jp, RangeText(*r), r->country,
                       r->whois_server, r->cached});
  }
  return records;
}

}  // namespace ardelink::testing

#endif
