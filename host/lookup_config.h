#ifndef ARDELINK_TOOLS_LOOKUP_CONFIG_H
#define ARDELINK_TOOLS_LOOKUP_CONFIG_H

#include <functional>
#include <memory>
#include <string>

#include "ardelink/answer_cache.h"
#include "ardelink/lookups.h"
#include "options.h"

namespace ardelink::tool {

// The cache the options name, or none (--no-cache). A file that cannot
// serve (foreign, of another version, damaged, not writable) gives `warn`
// one line and no cache: the lookups do not depend on it, and the file is
// left as it is.
std::shared_ptr<AnswerCache> OpenCache(const CacheOptions& options,
                                       const std::function<void(const std::string&)>& warn);

// The lookup service of a run as the options say, with `cache` (may be
// null) and `view` for its records.
LookupConfig ConfigOf(const Options& options, std::shared_ptr<AnswerCache> cache,
                      const LookupView& view);

}  // namespace ardelink::tool

#endif
