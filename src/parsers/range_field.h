#ifndef ARDELINK_PARSERS_RANGE_FIELD_H
#define ARDELINK_PARSERS_RANGE_FIELD_H

#include <cstddef>
#include <optional>
#include <span>

#include "platform/text.h"

namespace ardelink::detail {

class ReplyLines;
class Session;

struct FieldRange {
  Text start;
  Text end;
};

// The value a registry writes in a line from position p on, trimmed. A
// value that begins before p, right after the label's ":" (a layout with
// fewer blanks), is read whole.
TextView ValueFromPosition(TextView line, std::size_t p);

// The range a registry writes in a line from position p on: the value split
// at its first `separator`, both sides trimmed; without a separator, an
// IPv6 block as CidrToRange reads it, or else a single network address
// whose end GetRangeEnd gives.
FieldRange RangeFromPosition(TextView line, std::size_t p, TextView separator = u"-");

// The CIDR block a registry writes in a line from position p on, trimmed.
// When CidrToRange cannot read it, "invalid inetnum:" directly followed by
// the text goes to the trace and nothing comes back, so the caller's stored
// range stays as it was.
std::optional<FieldRange> CidrFromPosition(Session& session, TextView line, std::size_t p);

// Which of several networks a reply gives, in its order, a parser takes
// when more than one holds the address and they are equally small.
enum class TieGoesTo { kFirst, kLast };

// The index of the smallest of `ranges` that holds `address`, when the
// address and at least one range holding it read as addresses of one
// family; none otherwise, and the parser keeps its usual choice.
std::optional<std::size_t> MostSpecificHolding(std::span<const FieldRange> ranges,
                                               TextView address, TieGoesTo tie);

// The block of the whole IPv6 space (::/0), as the ends of a range read
// from a prefix come out.
bool IsWholeIPv6Space(const FieldRange& range);

// The head line of the object to read in a reply of objects that begin
// with `marker`, looked for from line `from` on, their range from position
// `field`: the most specific holding `address`, or the first head. -1 when
// there is none.
std::ptrdiff_t MostSpecificHead(const ReplyLines& lines, TextView marker, std::ptrdiff_t from,
                                std::size_t field, TextView address);

}  // namespace ardelink::detail

#endif
