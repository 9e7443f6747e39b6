/*
 * Settles a lookup's final status and empties answerless records, then tallies them; Add knows an
 * unreachable lookup only by the status Present writes, so Present must come first.
 */
#include "lookup_status.h"

namespace ardelink::tool {

void Present(LookupResult& result) {
  if (result.status != "NotFound") return;
  if (result.exchanges_answered == 0) result.status = kUnreachable;
  // Leaves status and first_failure alone, which Add reads later.
  ClearAnswer(result);
}

void ClearAnswer(LookupResult& result) {
  result.organization.clear();
  result.ip_range.clear();
  result.country.clear();
  result.whois_server.clear();
  result.range_start.clear();
  result.range_end.clear();
  result.country_code.clear();
  result.organization_en.clear();
  result.organization_jp.clear();
}

void UnreachableSummary::Add(const LookupResult& result) {
  ++lookups_;
  if (result.status != kUnreachable) return;
  ++unreachable_;
  // An empty text leaves the slot open for a later unreachable lookup.
  if (first_failure_.empty()) first_failure_ = result.first_failure;
}

std::optional<std::string> UnreachableSummary::Line() const {
  if (unreachable_ == 0) return std::nullopt;
  // The plural follows the total: "1 of 3 lookups", "1 of 1 lookup".
  std::string line = std::to_string(unreachable_) + " of " + std::to_string(lookups_) +
                     (lookups_ == 1 ? " lookup" : " lookups") + " reached no registry";
  if (!first_failure_.empty()) line += "; first failure: " + first_failure_;
  return line;
}

}  // namespace ardelink::tool
