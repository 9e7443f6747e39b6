#include "lookup_config.h"

#include <utility>

namespace ardelink::tool {

std::shared_ptr<AnswerCache> OpenCache(const CacheOptions& options,
                                       const std::function<void(const std::string&)>& warn) {
  if (!options.use) return nullptr;
  try {
    return std::make_shared<AnswerCache>(options.path ? *options.path
                                                      : AnswerCache::DefaultPath());
  } catch (const CacheError& e) {
    warn(std::string("no answer cache in this run: ") + e.what());
    return nullptr;
  }
}

LookupConfig ConfigOf(const LookupOptions& lookup, const CacheOptions& cache_options,
                      std::shared_ptr<AnswerCache> cache, const LookupView& view) {
  LookupConfig config;
  config.settings = lookup.settings;
  config.all_log = lookup.all_log;
  config.trace = lookup.trace;
  config.append = lookup.append;
  config.feed = lookup.feed;
  config.view = view;
  config.cache = std::move(cache);
  config.max_age = cache_options.max_age;
  config.refresh = cache_options.refresh;
  // The options' limiter (from --per-server) is already in the settings.
  config.per_server = 0;
  return config;
}

}  // namespace ardelink::tool
