#include "parsers/range_field.h"

#include "address/range_notation.h"
#include "parsers/reading.h"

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

}  // namespace ardelink::detail
