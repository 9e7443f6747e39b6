/*
 * Turns the value part of a reply line into a range, and picks among several objects the one whose
 * range fits an address most closely. Positions count from 1, and a search that finds nothing
 * gives 0. Both range readers settle first where the value starts, so a line with fewer blanks
 * than usual loses no characters. The choice between objects reads all their head lines first and
 * then compares the ranges as addresses, not as text.
 */
#include "parsers/range_field.h"

#include <vector>

#include "address/address_text.h"
#include "address/range_notation.h"
#include "parsers/line_search.h"
#include "transport/reply_lines.h"
#include "transport/session.h"

namespace ardelink::detail {

namespace {

// Where the value begins at the earliest: right after the label's ":" when
// one stands before p, otherwise at p. The label's is the line's first ":",
// since an IPv6 value holds more of them.
std::size_t ValueStart(TextView line, std::size_t p) {
  const std::size_t colon = reading::Find(line, u':');
  return colon == 0 || colon >= p ? p : colon + 1;
}

}  // namespace

TextView ValueFromPosition(TextView line, std::size_t p) {
  return reading::Trim(reading::TextFrom(line, ValueStart(line, p)));
}

FieldRange RangeFromPosition(TextView line, std::size_t p, TextView separator) {
  using namespace reading;
  const std::size_t from = ValueStart(line, p);
  // The search starts at the value, so a "-" within the label, as in "abuse-c:", does not split
  // it.
  std::size_t at = Find(line, separator, from);
  if (at != 0) {
    return {Text(Trim(Mid(line, from, at - from))),
            Text(Trim(TextFrom(line, at + separator.size())))};
  }
  Text start(Trim(TextFrom(line, from)));
  // An IPv6 network is written as a prefix.
  if (FieldRange block; Find(start, u':') != 0 && CidrToRange(start, block.start, block.end)) {
    return block;
  }
  // Reached by a value without a colon, and by one with a colon that CidrToRange cannot read.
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
  const std::optional<Address> asked = ReadAddressText(address);
  if (!asked) return std::nullopt;
  std::optional<std::size_t> best;
  std::optional<AddressRange> best_range;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const std::optional<AddressRange> range = ReadAddressRange(ranges[i].start, ranges[i].end);
    // A range that cannot be read is passed over and does not end the search.
    if (!range || !range->Holds(*asked)) continue;
    const bool smaller = !best_range || IsNarrower(*range, *best_range);
    // Neither range being narrower is a tie. Under kFirst the earlier one stays; under kLast each
    // equal one replaces it.
    const bool tie_taken = best_range && !IsNarrower(*best_range, *range) &&
                           tie == TieGoesTo::kLast;
    if (smaller || tie_taken) {
      best = i;
      best_range = range;
    }
  }
  return best;
}

bool IsWholeIPv6Space(const FieldRange& range) {
  return range.start == u"::" && range.end == u"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff";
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
  // heads and ranges are filled in step, so an index into one fits the other. When no range holds
  // the address, 0 picks the first head.
  return heads[MostSpecificHolding(ranges, address, TieGoesTo::kFirst).value_or(0)];
}

}  // namespace ardelink::detail
