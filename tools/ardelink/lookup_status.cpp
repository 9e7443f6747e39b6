#include "lookup_status.h"

#include "host/english_text.h"

namespace ardelink::tool {

void UnreachableSummary::Add(const Record& result) {
  ++lookups_;
  if (result.status != LookupStatus::kUnreachable) return;
  ++unreachable_;
  if (!first_failure_.empty()) return;
  first_failure_ = result.first_failure;
  first_failure_host_ = result.first_failure_host;
}

std::optional<std::string> UnreachableSummary::Line(Language language) const {
  if (unreachable_ == 0) return std::nullopt;
  std::string line = std::to_string(unreachable_) + " of " + std::to_string(lookups_) +
                     (lookups_ == 1 ? " lookup" : " lookups") + " reached no registry";
  if (first_failure_.empty()) return line;
  if (language == Language::kJapanese) return line + "; first failure: " + first_failure_;
  line += "; first failure: ";
  if (!first_failure_host_.empty()) line += first_failure_host_ + ": ";
  return line + EnglishFailureCause(first_failure_);
}

}  // namespace ardelink::tool
