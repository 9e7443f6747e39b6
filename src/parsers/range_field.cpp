#include "parsers/range_field.h"

#include "address/dotted_address.h"
#include "address/range_notation.h"
#include <vector>

#include "parsers/line_search.h"
#include "transport/reply_lines.h"
#include "transport/session.h"

namespace ardelink::detail {

namespace {

// Where the value begins at the earliest: right after the label's ":" when
// one stands before p, otherwise at p.
std::size_t ValueStart(TextView line, std::size_t p) {
  const std::size_t colon = reading::FindLastBefore(line, u':', p);
  return colon == 0 ? p : colon + 1;
}

}  // namespace

TextView ValueFromPosition(TextView line, std::size_t p) {
  return reading::Trim(reading::TextFrom(line, ValueStart(line, p)));
}

FieldRange RangeFromPosition(TextView line, std::size_t p, TextView separator) {
  using namespace reading;
  const std::size_t from = ValueStart(line, p);
  std::size_t at = Find(line, separator, from);
  if (at != 0) {
    return {Text(Trim(Mid(line, from, at - from))),
            Text(Trim(TextFrom(line, at + separator.size())))};
  }
  Text start(Trim(TextFrom(line, from)));
  Text end = GetRangeEnd(start);
  return {std::move(start), std::move(end)};
}

std::optional<FieldRange> CidrFromPosition(Session& session, TextView line, std::size_t p) {
  const TextView cidr = ValueFromPosition(line, p);
  FieldRange range;
  if (!CidrToRange(cidr, range.start, range.end)) {
    session.Trace(Text(u"invalid inetnum:").append(cidr));
    return std::nullopt;
  }
  return range;
}

std::optional<std::size_t> MostSpecificHolding(std::span<const FieldRange> ranges,
                                               TextView address, TieGoesTo tie) {
  const std::optional<std::uint32_t> asked = ReadDottedAddress(address);
  if (!asked) return std::nullopt;
  std::optional<std::size_t> best;
  std::uint32_t best_width = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const std::optional<AddressSpan> span = ReadAddressSpan(ranges[i].start, ranges[i].end);
    if (!span || !span->Holds(*asked)) continue;
    const bool smaller = !best || span->Width() < best_width;
    const bool tie_taken = best && span->Width() == best_width && tie == TieGoesTo::kLast;
    if (smaller || tie_taken) {
      best = i;
      best_width = span->Width();
    }
  }
  return best;
}

std::ptrdiff_t MostSpecificHead(const ReplyLines& lines, TextView marker, std::ptrdiff_t from,
                                std::size_t field, TextView address) {
  std::vector<std::ptrdiff_t> heads;
  std::vector<FieldRange> ranges;
  for (std::ptrdiff_t i = reading::FindLineBeginning(lines, marker, from); i >= 0;
       i = reading::FindLineBeginning(lines, marker, i + 1)) {
    heads.push_back(i);
    ranges.push_back(RangeFromPosition(lines.List(i), field));
  }
  if (heads.empty()) return -1;
  return heads[MostSpecificHolding(ranges, address, TieGoesTo::kFirst).value_or(0)];
}

}  // namespace ardelink::detail
