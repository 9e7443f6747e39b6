#ifndef ARDELINK_PYTHON_ANSWER_RECORD_H
#define ARDELINK_PYTHON_ANSWER_RECORD_H

#include <chrono>
#include <string>

#include "ardelink/answer_cache.h"
#include "ardelink/who.h"
#include "lookup_options.h"

namespace ardelink::python {

// One answer as the package hands it to Python.
struct AnswerRecord {
  CachedAnswer answer;
  std::string organization;  // in the language the caller chose
  std::string ip_range;
  bool cached = false;
};

// What a cache given to a lookup means: the file and the largest age of an
// answer taken from it.
struct CacheUse {
  AnswerCache* cache = nullptr;
  std::chrono::seconds max_age{AnswerCache::kDefaultMaxAge};
};

// Looks `address` up with `who` (configured by Configure), or takes it from
// the cache when it holds a young enough answer, and keeps a new answer
// there. Blocks until the chain ends; needs no Python. Throws CacheError
// when the cache cannot serve; the lookup's own outcome is its status.
AnswerRecord LookUp(Who& who, const LookupOptions& options, const std::string& address,
                    const CacheUse& cache);

}  // namespace ardelink::python

#endif
