#include "parsers/range_field.h"

#include "address/range_notation.h"
#include "parsers/reading.h"
#include "transport/session.h"

namespace ardelink::detail {

FieldRange RangeFromPosition(TextView line, std::size_t p, TextView separator) {
  using namespace reading;
  std::size_t at = Find(line, separator, p);
  if (at != 0) {
    return {Text(Trim(Mid(line, p, at - p))), Text(Trim(TextFrom(line, at + separator.size())))};
  }
  Text start(Trim(TextFrom(line, p)));
  Text end = GetRangeEnd(start);
  return {std::move(start), std::move(end)};
}

std::optional<FieldRange> CidrFromPosition(Session& session, TextView line, std::size_t p) {
  const TextView cidr = reading::Trim(reading::TextFrom(line, p));
  FieldRange range;
  if (!CidrToRange(cidr, range.start, range.end)) {
    session.Trace(Text(u"invalid inetnum:").append(cidr));
    return std::nullopt;
  }
  return range;
}

}  // namespace ardelink::detail
