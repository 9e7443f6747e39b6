#ifndef ARDELINK_PARSERS_RANGE_FIELD_H
#define ARDELINK_PARSERS_RANGE_FIELD_H

#include <cstddef>

#include "platform/text.h"

namespace ardelink::detail {

struct FieldRange {
  Text start;
  Text end;
};

// The range a registry writes in a line from position p on: split at the
// first `separator` at or after p, both sides trimmed; without a separator,
// a single network address whose end GetRangeEnd gives.
FieldRange RangeFromPosition(TextView line, std::size_t p, TextView separator = u"-");

}  // namespace ardelink::detail

#endif
