// The C interface over AnswerCache. As in the rest of the C interface, no
// exception leaves an entry point: each becomes its result code.

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "ardelink/answer_cache.h"
#include "ardelink/ardelink.h"
#include "capi/handles.h"

namespace {

using ardelink::CacheError;
using ardelink::capi::CopyOut;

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

int Report(int code, const char* text, char** error_text) {
  if (error_text != nullptr) *error_text = CopyOut(text);
  return code;
}

// Runs `call`, which gives a result code, and turns what it throws into one.
template <typename Call>
int Guarded(char** error_text, Call&& call) noexcept {
  if (error_text != nullptr) *error_text = nullptr;
  try {
    return call();
  } catch (const CacheError& e) {
    return Report(CodeOf(e.kind()), e.what(), error_text);
  } catch (const std::bad_alloc&) {
    return Report(ARDELINK_CACHE_NO_MEMORY, "out of memory", error_text);
  } catch (const std::exception& e) {
    return Report(ARDELINK_CACHE_UNAVAILABLE, e.what(), error_text);
  } catch (...) {
    return Report(ARDELINK_CACHE_UNAVAILABLE, "cache: unknown failure", error_text);
  }
}

struct AnswerDeleter {
  void operator()(ardelink_cached_answer* a) const { ardelink_cached_answer_free(a); }
};

std::unique_ptr<ardelink_cached_answer, AnswerDeleter> CopyOut(const ardelink::CachedAnswer& from) {
  std::unique_ptr<ardelink_cached_answer, AnswerDeleter> to(
      static_cast<ardelink_cached_answer*>(std::calloc(1, sizeof(ardelink_cached_answer))));
  if (!to) throw std::bad_alloc();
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

}  // namespace

extern "C" {

ARDELINK_API char* ardelink_cache_default_path(void) {
  try {
    return CopyOut(ardelink::AnswerCache::DefaultPath());
  } catch (...) {
    return nullptr;
  }
}

ARDELINK_API int ardelink_cache_open(const char* path, ardelink_cache** cache, char** error_text) {
  if (cache != nullptr) *cache = nullptr;
  return Guarded(error_text, [&] {
    if (cache == nullptr) return Report(ARDELINK_CACHE_BAD_ARGUMENT, "cache: no handle", error_text);
    *cache = new ardelink_cache(path != nullptr ? std::string(path)
                                                : ardelink::AnswerCache::DefaultPath());
    return ARDELINK_CACHE_OK;
  });
}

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
    if (!found) return ARDELINK_CACHE_MISS;
    *answer = CopyOut(*found).release();
    return ARDELINK_CACHE_OK;
  });
}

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

ARDELINK_API void ardelink_cached_answer_free(ardelink_cached_answer* answer) {
  if (answer == nullptr) return;
  for (char* text : {answer->address, answer->status, answer->range_start, answer->range_end,
                     answer->organization_jp, answer->organization_en, answer->country_code,
                     answer->country, answer->whois_server, answer->whois_logs}) {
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
    cache->cache->Store(ardelink::AnswerCache::FromLookup(who->who, org_japan, address, status));
    return ARDELINK_CACHE_OK;
  });
}

}  // extern "C"
