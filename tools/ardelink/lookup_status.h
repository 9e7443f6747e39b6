#ifndef ARDELINK_TOOLS_LOOKUP_STATUS_H
#define ARDELINK_TOOLS_LOOKUP_STATUS_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "batch_runner.h"

namespace ardelink::tool {

// The tool's own status for a lookup that returned "NotFound" without one
// answered exchange: no registry could be asked at all.
inline constexpr std::string_view kUnreachable = "Unreachable";

// Turns what the library returned into what the tool shows: "NotFound"
// after no answered exchange becomes "Unreachable", and a record of either
// has no organisation, range, country or server (what refused replies left
// in the result state is no answer).
void Present(LookupResult& result);

// Empties what a record without an answer shows: organisation, range,
// country, server and the machine-readable fields.
void ClearAnswer(LookupResult& result);

// Counts the unreachable lookups of a run and keeps the first failure text
// among them, for one closing line on standard error.
class UnreachableSummary {
 public:
  void Add(const LookupResult& result);
  // "N of M lookups reached no registry; first failure: TEXT", or nothing
  // when every lookup reached one.
  std::optional<std::string> Line() const;

 private:
  std::size_t lookups_ = 0;
  std::size_t unreachable_ = 0;
  std::string first_failure_;
};

}  // namespace ardelink::tool

#endif
