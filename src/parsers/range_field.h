#ifndef ARDELINK_PARSERS_RANGE_FIELD_H
#define ARDELINK_PARSERS_RANGE_FIELD_H

#include <cstddef>
#include <optional>

#include "platform/text.h"

namespace ardelink::detail {

class Session;

struct FieldRange {
  Text start;
  Text end;
};

// The range a registry writes in a line from position p on: split at the
// first `separator` at or after p, both sides trimmed; without a separator,
// a single network address whose end GetRangeEnd gives.
FieldRange RangeFromPosition(TextView line, std::size_t p, TextView separator = u"-");

// The CIDR block a registry writes in a line from position p on, trimmed.
// When CidrToRange cannot read it, "invalid inetnum:" directly followed by
// the text goes to the trace and nothing comes back, so the caller's stored
// range stays as it was.
std::optional<FieldRange> CidrFromPosition(Session& session, TextView line, std::size_t p);

}  // namespace ardelink::detail

#endif
