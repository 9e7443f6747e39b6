#ifndef ARDELINK_TOOLS_LOOKUP_STATUS_H
#define ARDELINK_TOOLS_LOOKUP_STATUS_H

#include <cstddef>
#include <optional>
#include <string>

#include "ardelink/record.h"

namespace ardelink::tool {

// Counts the unreachable lookups of a run and keeps the first failure text
// among them, for one closing line on standard error.
class UnreachableSummary {
 public:
  void Add(const Record& record);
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
