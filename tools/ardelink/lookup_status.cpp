#include "lookup_status.h"

namespace ardelink::tool {

void UnreachableSummary::Add(const Record& result) {
  ++lookups_;
  if (result.status != LookupStatus::kUnreachable) return;
  ++unreachable_;
  if (first_failure_.empty()) first_failure_ = result.first_failure;
}

std::optional<std::string> UnreachableSummary::Line() const {
  if (unreachable_ == 0) return std::nullopt;
  std::string line = std::to_string(unreachable_) + " of " + std::to_string(lookups_) +
                     (lookups_ == 1 ? " lookup" : " lookups") + " reached no registry";
  if (!first_failure_.empty()) line += "; first failure: " + first_failure_;
  return line;
}

}  // namespace ardelink::tool
