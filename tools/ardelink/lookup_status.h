#ifndef ARDELINK_TOOLS_LOOKUP_STATUS_H
#define ARDELINK_TOOLS_LOOKUP_STATUS_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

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

// Counts the refused lookups of a run and keeps the first refusal, which
// names the registry, for one closing line on standard error.
class RefusedSummary {
 public:
  void Add(const Record& record);
  // "N of M lookups were refused; first refusal: SERVER: TEXT", or nothing.
  std::optional<std::string> Line() const;

 private:
  std::size_t lookups_ = 0;
  std::size_t refused_ = 0;
  std::string first_refusal_;
};

// Counts the answers that came past a registry that could not be asked or
// refused, for one line a run on standard error.
class DegradedSummary {
 public:
  void Add(const Record& record);
  // "N answers came past a registry that could not be asked (SERVER, ...)",
  // or nothing.
  std::optional<std::string> Line() const;

 private:
  std::size_t degraded_ = 0;
  std::vector<std::string> servers_;
};

}  // namespace ardelink::tool

#endif
