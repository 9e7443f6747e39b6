// The C interface over AnswerCache. As in the rest of the C interface, no
// exception leaves an entry point: each becomes its result code.

#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ardelink/answer_cache.h"
#include "ardelink/ardelink.h"
#include "capi/handles.h"

namespace {

using ardelink::CacheError;
using ardelink::capi::CopyOut;

// The switch has no default, so a compiler can warn when a new kind is left out. kUnavailable
// shares the return below with any value outside the enumeration.
int CodeOf(CacheError::Kind kind) {
  switch (kind) {
    case CacheError::Kind::kForeign:
      return ARDELINK_CACHE_FOREIGN;
    case CacheError::Kind::kOlderVersion:
      return ARDELINK_CACHE_OLDER_VERSION;
    case CacheError::Kind::kNewerVersion:
      return ARDELINK_CACHE_NEWER_VERSION;
    case CacheError::Kind::kDamaged:
      return ARDELINK_CACHE_DAMAGED;
    case CacheError::Kind::kUnavailable:
      break;
  }
  return ARDELINK_CACHE_UNAVAILABLE;
}

// The text is copied because what() belongs to the exception, which is gone once the handler ends.
// The code is returned even when no text was asked for.
int Report(int code, const char* text, char** error_text) {
  if (error_text != nullptr) *error_text = CopyOut(text);
  return code;
}

// Runs `call`, which gives a result code, and turns what it throws into one.
template <typename Call>
int Guarded(char** error_text, Call&& call) noexcept {
  // Cleared before the call, so success and a miss leave null here and not an old pointer.
  // Argument checks therefore belong inside `call`: a message written earlier would be lost at
  // this line.
  if (error_text != nullptr) *error_text = nullptr;
  try {
    return call();
  } catch (const CacheError& e) {
    return Report(CodeOf(e.kind()), e.what(), error_text);
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is itself a std::exception, so this handler has to stand before the general
    // one, or running out of memory would be reported as ARDELINK_CACHE_UNAVAILABLE.
    return Report(ARDELINK_CACHE_NO_MEMORY, "out of memory", error_text);
  } catch (const std::exception& e) {
    return Report(ARDELINK_CACHE_UNAVAILABLE, e.what(), error_text);
  } catch (...) {
    // Catches what is not a std::exception. The function is noexcept, so anything that got past
    // this handler would end the process.
    return Report(ARDELINK_CACHE_UNAVAILABLE, "cache: unknown failure", error_text);
  }
}

// Lets a unique_ptr own an answer that is still being filled, texts included.
struct AnswerDeleter {
  void operator()(ardelink_cached_answer* a) const { ardelink_cached_answer_free(a); }
};

// Gives an answer that the caller owns, or throws std::bad_alloc and leaves nothing behind. The
// memory starts zeroed, so texts not yet copied are null and the deleter may run at any point: if
// the third copy fails, the first two texts are freed and the rest are passed to free as null.
std::unique_ptr<ardelink_cached_answer, AnswerDeleter> CopyOut(const ardelink::CachedAnswer& from) {
  std::unique_ptr<ardelink_cached_answer, AnswerDeleter> to(
      static_cast<ardelink_cached_answer*>(std::calloc(1, sizeof(ardelink_cached_answer))));
  if (!to) throw std::bad_alloc();
  // Every text field stands here and again in ardelink_cached_answer_free. A field missing here
  // stays null for the caller; one missing there leaks.
  const std::pair<char**, const std::string*> texts[] = {
      {&to->address, &from.address},
      {&to->status, &from.status},
      {&to->range_start, &from.range_start},
      {&to->range_end, &from.range_end},
      {&to->organization_jp, &from.organization_jp},
      {&to->organization_en, &from.organization_en},
      {&to->country_code, &from.country_code},
      {&to->country, &from.country},
      {&to->whois_server, &from.whois_server},
      {&to->whois_logs, &from.whois_logs},
      {&to->abuse_email, &from.abuse_email},
      {&to->origin_as, &from.origin_as},
      {&to->as_name, &from.as_name},
  };
  for (const auto& [field, text] : texts) {
    *field = CopyOut(*text);
    if (*field == nullptr) throw std::bad_alloc();
  }
  to->range_first = from.range_first;
  to->range_last = from.range_last;
  to->answered_at = from.answered_at;
  return to;
}

// The filter as the library takes it; nullopt for a range that is none.
std::optional<ardelink::CacheFilter> FilterOf(const ardelink_cache_filter* from) {
  ardelink::CacheFilter filter;
  // No filter from the caller means a default-constructed CacheFilter, not an error.
  if (from == nullptr) return filter;
  // Only a negative age means "no bound"; 0 is a bound of zero seconds. A filter that is merely
  // zeroed thus sets both age bounds, which is why ardelink_cache_filter_init puts -1 in them.
  if (from->older_than_seconds >= 0) filter.older_than = std::chrono::seconds(from->older_than_seconds);
  if (from->younger_than_seconds >= 0) {
    filter.younger_than = std::chrono::seconds(from->younger_than_seconds);
  }
  // A null array counts as no statuses whatever status_count says, and null entries are skipped.
  // An array of nothing but nulls therefore gives the same filter as no array.
  for (std::size_t i = 0; from->statuses != nullptr && i < from->status_count; ++i) {
    if (from->statuses[i] != nullptr) filter.statuses.emplace_back(from->statuses[i]);
  }
  filter.failed = from->failed != ARDELINK_FALSE;
  if (from->registry != nullptr) filter.registry = from->registry;
  if (from->range_first != nullptr || from->range_last != nullptr) {
    const char* first = from->range_first != nullptr ? from->range_first : from->range_last;
    const char* last = from->range_last != nullptr ? from->range_last : from->range_first;
    filter.within = ardelink::AddressRange::Parse(first, last);
    // Must not fall through: an empty `within` is also what a filter without a range has, so a
    // mistyped range would make ardelink_cache_prune run with no range at all.
    if (!filter.within) return std::nullopt;
  }
  return filter;
}

ardelink_cache_count* CopyOut(const std::vector<std::pair<std::string, std::size_t>>& counts) {
  // calloc of zero elements may return null, which the check below would take for lack of memory.
  // The caller gets null together with a count of 0.
  if (counts.empty()) return nullptr;
  auto* to = static_cast<ardelink_cache_count*>(std::calloc(counts.size(), sizeof(ardelink_cache_count)));
  if (to == nullptr) throw std::bad_alloc();
  for (std::size_t i = 0; i < counts.size(); ++i) {
    to[i].text = CopyOut(counts[i].first);
    to[i].count = counts[i].second;
    // Nobody else knows of the array yet, so it is undone here: a failure at i = 2 frees texts 0
    // and 1, then the array.
    if (to[i].text == nullptr) {
      for (std::size_t j = 0; j < i; ++j) std::free(to[j].text);
      std::free(to);
      throw std::bad_alloc();
    }
  }
  return to;
}

// A null array is fine with any count: the loop does not start and free ignores null.
void FreeCounts(ardelink_cache_count* counts, std::size_t count) {
  for (std::size_t i = 0; counts != nullptr && i < count; ++i) std::free(counts[i].text);
  std::free(counts);
}

}  // namespace

extern "C" {

// A null path means the default one. The age must be 0 or more. If the constructor throws, `new`
// gives its memory back and *cache keeps the null set first.
ARDELINK_API int ardelink_cache_open_aged(const char* path, int64_t max_age_seconds,
                                          ardelink_cache** cache, char** error_text) {
  if (cache != nullptr) *cache = nullptr;
  return Guarded(error_text, [&] {
    if (cache == nullptr || max_age_seconds < 0) {
      return Report(ARDELINK_CACHE_BAD_ARGUMENT, "cache: no handle, or a negative age", error_text);
    }
    *cache = new ardelink_cache(
        path != nullptr ? std::string(path) : ardelink::AnswerCache::DefaultPath(),
        std::chrono::seconds(max_age_seconds));
    return ARDELINK_CACHE_OK;
  });
}

ARDELINK_API int ardelink_cache_stats_get(ardelink_cache* cache, ardelink_cache_stats** stats,
                                          char** error_text) {
  if (stats != nullptr) *stats = nullptr;
  return Guarded(error_text, [&] {
    if (cache == nullptr || stats == nullptr) {
      return Report(ARDELINK_CACHE_BAD_ARGUMENT, "cache: a NULL argument", error_text);
    }
    const ardelink::CacheStats from = cache->cache->Stats();
    auto* to = static_cast<ardelink_cache_stats*>(std::calloc(1, sizeof(ardelink_cache_stats)));
    if (to == nullptr) throw std::bad_alloc();
    // From here on a throw frees the struct and whatever has been hung on it. The zeroed memory
    // makes that valid before any array is set.
    std::unique_ptr<ardelink_cache_stats, void (*)(ardelink_cache_stats*)> held(
        to, ardelink_cache_stats_free);
    to->answers = from.answers;
    to->networks = from.networks;
    to->file_bytes = from.file_bytes;
    to->oldest = from.oldest;
    to->newest = from.newest;
    // Each array is stored with its count before the next one is copied, so if the copy of
    // by_registry throws, ardelink_cache_stats_free can still free every status text.
    to->by_status = CopyOut(from.by_status);
    to->status_count = from.by_status.size();
    to->by_registry = CopyOut(from.by_registry);
    to->registry_count = from.by_registry.size();
    *stats = held.release();
    return ARDELINK_CACHE_OK;
  });
}

ARDELINK_API void ardelink_cache_stats_free(ardelink_cache_stats* stats) {
  if (stats == nullptr) return;
  FreeCounts(stats->by_status, stats->status_count);
  FreeCounts(stats->by_registry, stats->registry_count);
  std::free(stats);
}

// Callers start from this, then set what they want: null pointers and -1 ages put no condition on
// the answers.
ARDELINK_API void ardelink_cache_filter_init(ardelink_cache_filter* filter) {
  if (filter == nullptr) return;
  *filter = ardelink_cache_filter{};
  filter->older_than_seconds = -1;
  filter->younger_than_seconds = -1;
  filter->failed = ARDELINK_FALSE;
}

ARDELINK_API int ardelink_cache_list(ardelink_cache* cache, const ardelink_cache_filter* filter,
                                     ardelink_cached_answer*** answers, size_t* count,
                                     char** error_text) {
  if (answers != nullptr) *answers = nullptr;
  if (count != nullptr) *count = 0;
  return Guarded(error_text, [&] {
    if (cache == nullptr || answers == nullptr || count == nullptr) {
      return Report(ARDELINK_CACHE_BAD_ARGUMENT, "cache: a NULL argument", error_text);
    }
    const auto chosen = FilterOf(filter);
    if (!chosen) return Report(ARDELINK_CACHE_BAD_ARGUMENT, "cache: the range is none", error_text);
    const std::vector<ardelink::CachedAnswer> listed = cache->cache->List(*chosen);
    // Nothing listed is a success with a null array and a count of 0, not ARDELINK_CACHE_MISS.
    if (listed.empty()) return ARDELINK_CACHE_OK;
    auto* array = static_cast<ardelink_cached_answer**>(
        std::calloc(listed.size(), sizeof(ardelink_cached_answer*)));
    if (array == nullptr) throw std::bad_alloc();
    try {
      // release() hands each answer to the array, which alone owns it afterwards. The outputs are
      // set only once every copy has succeeded.
      for (std::size_t i = 0; i < listed.size(); ++i) array[i] = CopyOut(listed[i]).release();
    } catch (...) {
      // The full size is right even after a failure half-way: slots not reached are null from
      // calloc, and ardelink_cached_answer_free ignores null.
      ardelink_cached_answers_free(array, listed.size());
      throw;
    }
    *answers = array;
    *count = listed.size();
    return ARDELINK_CACHE_OK;
  });
}

// `count` has to be the one ardelink_cache_list gave with this array, since the array carries no
// end mark.
ARDELINK_API void ardelink_cached_answers_free(ardelink_cached_answer** answers, size_t count) {
  for (std::size_t i = 0; answers != nullptr && i < count; ++i) {
    ardelink_cached_answer_free(answers[i]);
  }
  std::free(answers);
}

ARDELINK_API int ardelink_cache_prune(ardelink_cache* cache, const ardelink_cache_filter* filter,
                                      uint64_t* dropped, char** error_text) {
  if (dropped != nullptr) *dropped = 0;
  return Guarded(error_text, [&] {
    // Unlike ardelink_cache_list, a null filter is refused here; dropping everything goes through
    // ardelink_cache_clear. `dropped` may be null.
    if (cache == nullptr || filter == nullptr) {
      return Report(ARDELINK_CACHE_BAD_ARGUMENT, "cache: a NULL argument", error_text);
    }
    const auto chosen = FilterOf(filter);
    if (!chosen) return Report(ARDELINK_CACHE_BAD_ARGUMENT, "cache: the range is none", error_text);
    const std::size_t gone = cache->cache->Prune(*chosen);
    if (dropped != nullptr) *dropped = gone;
    return ARDELINK_CACHE_OK;
  });
}

ARDELINK_API int ardelink_cache_clear(ardelink_cache* cache, uint64_t* dropped,
                                      char** error_text) {
  if (dropped != nullptr) *dropped = 0;
  return Guarded(error_text, [&] {
    if (cache == nullptr) return Report(ARDELINK_CACHE_BAD_ARGUMENT, "cache: no handle", error_text);
    const std::size_t gone = cache->cache->Clear();
    if (dropped != nullptr) *dropped = gone;
    return ARDELINK_CACHE_OK;
  });
}

// There is no error text to fill, so any failure shows only as null.
ARDELINK_API char* ardelink_cache_default_path(void) {
  try {
    return CopyOut(ardelink::AnswerCache::DefaultPath());
  } catch (...) {
    return nullptr;
  }
}

// As ardelink_cache_open_aged with the library's default age, so there is no age to check.
ARDELINK_API int ardelink_cache_open(const char* path, ardelink_cache** cache, char** error_text) {
  if (cache != nullptr) *cache = nullptr;
  return Guarded(error_text, [&] {
    if (cache == nullptr) return Report(ARDELINK_CACHE_BAD_ARGUMENT, "cache: no handle", error_text);
    *cache = new ardelink_cache(
        path != nullptr ? std::string(path) : ardelink::AnswerCache::DefaultPath(),
        ardelink::AnswerCache::kDefaultMaxAge);
    return ARDELINK_CACHE_OK;
  });
}

// Null is allowed, as delete ignores it.
ARDELINK_API void ardelink_cache_close(ardelink_cache* cache) { delete cache; }

ARDELINK_API int ardelink_cache_find(ardelink_cache* cache, const char* address,
                                     int64_t max_age_seconds, ardelink_cached_answer** answer,
                                     char** error_text) {
  if (answer != nullptr) *answer = nullptr;
  return Guarded(error_text, [&] {
    if (cache == nullptr || address == nullptr || answer == nullptr) {
      return Report(ARDELINK_CACHE_BAD_ARGUMENT, "cache: a NULL argument", error_text);
    }
    const auto found = cache->cache->Find(address, std::chrono::seconds(max_age_seconds));
    // A miss has its own code and leaves both the answer and the error text null, so callers can
    // tell it from a failure.
    if (!found) return ARDELINK_CACHE_MISS;
    *answer = CopyOut(*found).release();
    return ARDELINK_CACHE_OK;
  });
}

// As ardelink_cache_find, but the lookup also takes a key made from the server settings of `who`,
// which is only read.
ARDELINK_API int ardelink_cache_find_for(ardelink_cache* cache, const ardelink_who* who,
                                         const char* address, int64_t max_age_seconds,
                                         ardelink_cached_answer** answer, char** error_text) {
  if (answer != nullptr) *answer = nullptr;
  return Guarded(error_text, [&] {
    if (cache == nullptr || who == nullptr || address == nullptr || answer == nullptr) {
      return Report(ARDELINK_CACHE_BAD_ARGUMENT, "cache: a NULL argument", error_text);
    }
    const auto found =
        cache->cache->Find(address, ardelink::AnswerCache::ServersKey(who->who.settings()),
                           std::chrono::seconds(max_age_seconds));
    if (!found) return ARDELINK_CACHE_MISS;
    *answer = CopyOut(*found).release();
    return ARDELINK_CACHE_OK;
  });
}

// Also runs on half-filled answers, so any of the texts may be null.
ARDELINK_API void ardelink_cached_answer_free(ardelink_cached_answer* answer) {
  if (answer == nullptr) return;
  for (char* text : {answer->address, answer->status, answer->range_start, answer->range_end,
                     answer->organization_jp, answer->organization_en, answer->country_code,
                     answer->country, answer->whois_server, answer->whois_logs,
                     answer->abuse_email, answer->origin_as, answer->as_name}) {
    std::free(text);
  }
  std::free(answer);
}

ARDELINK_API int ardelink_cache_store(ardelink_cache* cache, ardelink_who* who,
                                      ardelink_bool org_japan, const char* address,
                                      const char* status, char** error_text) {
  return Guarded(error_text, [&] {
    if (cache == nullptr || who == nullptr || address == nullptr || status == nullptr) {
      return Report(ARDELINK_CACHE_BAD_ARGUMENT, "cache: a NULL argument", error_text);
    }
    // Building the answer and storing it both happen inside Guarded, so a throw from either
    // becomes a result code.
    cache->cache->Store(ardelink::AnswerCache::FromLookup(who->who, org_japan, address, status));
    return ARDELINK_CACHE_OK;
  });
}

}  // extern "C"
