/*
 * Turns a run's parsed options into its answer cache and the configuration of its lookups; what
 * OpenCache returns, null included, can go straight into ConfigOf as `cache`.
 */
#include "lookup_config.h"

#include <utility>

namespace ardelink::tool {

std::shared_ptr<AnswerCache> OpenCache(const CacheOptions& options,
                                       const std::function<void(const std::string&)>& warn) {
  // Returns before any path is worked out, so a run without a cache gives no warning either.
  if (!options.use) return nullptr;
  try {
    return std::make_shared<AnswerCache>(
        options.path ? *options.path : AnswerCache::DefaultPath(), options.max_age);
  } catch (const CacheError& e) {
    // Only a CacheError becomes a warning and a run without a cache; another exception passes to
    // the caller.
    warn(std::string("no answer cache in this run: ") + e.what());
    return nullptr;
  }
}

LookupConfig ConfigOf(const Options& options, std::shared_ptr<AnswerCache> cache,
                      const LookupView& view) {
  const LookupOptions& lookup = options.lookup;
  LookupConfig config;
  config.settings = lookup.settings;
  config.all_log = lookup.all_log;
  config.trace = lookup.trace;
  config.append = lookup.append;
  config.feed = lookup.feed;
  config.view = view;
  config.cache = std::move(cache);
  config.max_age = options.cache.max_age;
  config.refresh = options.cache.refresh;
  // One lookup at a time never has two exchanges with a server at once.
  config.per_server = options.jobs == 1 ? 0 : options.per_server;
  config.asn = options.asn;
  return config;
}

}  // namespace ardelink::tool
