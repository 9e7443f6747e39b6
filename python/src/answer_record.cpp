#include "answer_record.h"

#include <string_view>

#include "ardelink/lookups.h"

namespace ardelink::python {
namespace {

constexpr std::string_view kUnreachable = "Unreachable";
constexpr std::string_view kRangeSeparator = " \xEF\xBD\x9E ";  // blank, U+FF5E, blank

// What the hosts show of a lookup that found nothing, as the tool does:
// "NotFound" after no answered exchange is "Unreachable" (no registry could
// be asked), and what refused or empty replies left in the result state is
// no answer.
void Present(CachedAnswer& a, const Who& who) {
  if (a.status != "NotFound") return;
  if (who.ExchangesAnswered() == 0) a.status = kUnreachable;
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
  if (answer.status != "NotFound" && answer.status != kUnreachable) {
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
  // What is not an address is sent nowhere, as in the tool.
  const auto checked = AddressOfText(address);
  if (!checked) {
    AnswerRecord invalid;
    invalid.answer.address = address;
    invalid.answer.status = "Invalid Address";
    invalid.answer.answered_at = AnswerCache::Now();
    return invalid;
  }
  const std::string asked = checked->ToString();
  if (cache.cache != nullptr) {
    if (auto kept = cache.cache->Find(asked, AnswerCache::ServersKey(who.settings()), cache.max_age)) {
      kept->address = address;  // a range's answer may have been asked for another address
      return Record(std::move(*kept), options, /*cached=*/true);
    }
  }
  const std::string status = who.GetIPInfo(asked);
  CachedAnswer answer =
      AnswerCache::FromLookup(who, options.english ? kFalse : kTrue, asked, status);
  Present(answer, who);
  // An unreachable chain is no answer to keep: asked again, it may answer.
  if (cache.cache != nullptr && answer.status != kUnreachable) cache.cache->Store(answer);
  answer.address = address;
  return Record(std::move(answer), options, /*cached=*/false);
}

}  // namespace ardelink::python
