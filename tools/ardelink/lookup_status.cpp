/*
 * Folds the records of a run into closing lines for the user. Each summary gets every record
 * through Add, which counts those that concern it and keeps their first text or server names; Line
 * is asked when the run is over and gives nothing while the count is zero. Text from outside is
 * made visible here for the refused and degraded lines, while the unreachable line leaves that to
 * its caller.
 */
#include "lookup_status.h"

#include <algorithm>

#include "host/english_text.h"
#include "host/visible_text.h"

namespace ardelink::tool {
namespace {

// The plural follows the total, not the count: "1 of 1 lookup", but "1 of 3 lookups".
std::string OfLookups(std::size_t count, std::size_t lookups) {
  return std::to_string(count) + " of " + std::to_string(lookups) +
         (lookups == 1 ? " lookup" : " lookups");
}

}  // namespace

void UnreachableSummary::Add(const Record& result) {
  ++lookups_;
  if (result.status != LookupStatus::kUnreachable) return;
  ++unreachable_;
  // Empty means none kept yet, so a failure without text leaves the place to the next one. Text
  // and host are taken together and so describe the same lookup.
  if (!first_failure_.empty()) return;
  first_failure_ = result.first_failure;
  first_failure_host_ = result.first_failure_host;
}

std::optional<std::string> UnreachableSummary::Line(Language language) const {
  if (unreachable_ == 0) return std::nullopt;
  std::string line = OfLookups(unreachable_, lookups_) + " reached no registry";
  if (first_failure_.empty()) return line;
  if (language == Language::kJapanese) return line + "; first failure: " + first_failure_;
  line += "; first failure: ";
  if (!first_failure_host_.empty()) line += first_failure_host_ + ": ";
  return line + EnglishFailureCause(first_failure_);
}

void RefusedSummary::Add(const Record& result) {
  ++lookups_;
  if (result.status != LookupStatus::kRefused) return;
  ++refused_;
  if (first_refusal_.empty()) first_refusal_ = result.first_failure;
}

std::optional<std::string> RefusedSummary::Line() const {
  if (refused_ == 0) return std::nullopt;
  std::string line = OfLookups(refused_, lookups_) + (refused_ == 1 ? " was" : " were") +
                     " refused";
  // The registry's own text: made visible, it comes from the wire.
  if (!first_refusal_.empty()) line += "; first refusal: " + Visible(first_refusal_);
  return line;
}

void DegradedSummary::Add(const Record& result) {
  if (result.skipped.empty()) return;
  ++degraded_;
  for (const std::string& server : result.skipped) {
    // Keeps the order of first appearance and names a server once: skipped lists A, B and then B,
    // C give "A, B, C".
    if (std::find(servers_.begin(), servers_.end(), server) == servers_.end()) {
      servers_.push_back(server);
    }
  }
}

std::optional<std::string> DegradedSummary::Line() const {
  if (degraded_ == 0) return std::nullopt;
  std::string line = std::to_string(degraded_) + (degraded_ == 1 ? " answer" : " answers") +
                     " came past a registry that could not be asked (";
  for (std::size_t i = 0; i < servers_.size(); ++i) {
    if (i > 0) line += ", ";
    line += Visible(servers_[i]);
  }
  return line + ")";
}

}  // namespace ardelink::tool
