#include "answer_record.h"

#include <string_view>

namespace ardelink::python {
namespace {

constexpr std::string_view kRangeSeparator = " \xEF\xBD\x9E ";  // blank, U+FF5E, blank

// What a host shows of a lookup that found nothing: what refused or empty
// replies left in the result state is no answer.
void ClearUnanswered(CachedAnswer& a) {
  if (a.status != "NotFound") return;
  a.range_start.clear();
  a.range_end.clear();
  a.range_first = 0;
  a.range_last = 0;
  a.organization_jp.clear();
  a.organization_en.clear();
  a.country_code.clear();
  a.country.clear();
  a.whois_server.clear();
}

AnswerRecord Record(CachedAnswer answer, const LookupOptions& options, bool cached) {
  AnswerRecord r;
  r.organization = options.english ? answer.organization_en : answer.organization_jp;
  if (answer.status != "NotFound") {
    r.ip_range = answer.range_start;
    r.ip_range += kRangeSeparator;
    r.ip_range += answer.range_end;
  }
  r.answer = std::move(answer);
  r.cached = cached;
  return r;
}

}  // namespace

AnswerRecord LookUp(Who& who, const LookupOptions& options, const std::string& address,
                    const CacheUse& cache) {
  if (cache.cache != nullptr) {
    if (auto kept = cache.cache->Find(address, cache.max_age)) {
      return Record(std::move(*kept), options, /*cached=*/true);
    }
  }
  const std::string status = who.GetIPInfo(address);
  CachedAnswer answer =
      AnswerCache::FromLookup(who, options.english ? kFalse : kTrue, address, status);
  ClearUnanswered(answer);
  if (cache.cache != nullptr) cache.cache->Store(answer);
  return Record(std::move(answer), options, /*cached=*/false);
}

}  // namespace ardelink::python
