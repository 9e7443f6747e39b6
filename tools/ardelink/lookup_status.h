#ifndef ARDELINK_TOOLS_LOOKUP_STATUS_H
#define ARDELINK_TOOLS_LOOKUP_STATUS_H

#include <cstddef>
#include <optional>
#include <string>

#include "ardelink/record.h"
#include "host/options.h"

namespace ardelink::tool {

// Counts the unreachable lookups of a run and keeps the first failure text
// among them, for one closing line on standard error.
class UnreachableSummary {
 public:
  void Add(const Record& record);
  // "N of M lookups reached no registry; first failure: TEXT", or nothing
  // when every lookup reached one. In English the failure is "HOST: CAUSE"
  // ("whois.nic.ad.jp: the name does not resolve").
  std::optional<std::string> Line(Language language = Language::kJapanese) const;

 private:
  std::size_t lookups_ = 0;
  std::size_t unreachable_ = 0;
  std::string first_failure_;
  std::string first_failure_host_;
};

}  // namespace ardelink::tool

#endif
