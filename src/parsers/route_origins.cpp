/*
 * Gathers the origin AS numbers of those route objects in a reply that cover the whole range
 * stored in the results. Each object is read from its head line to its end, and its origin value
 * is split into words, which are brought to the form "AS" plus digits and added once. The range
 * ends must be stored before the gathering starts, since an unreadable range gives an empty list.
 */
#include "parsers/route_origins.h"

#include <optional>

#include "address/address_text.h"
#include "address/range_notation.h"
#include "parsers/parser_session.h"
#include "platform/reading.h"
#include "transport/reply_lines.h"

namespace ardelink::detail {
namespace {

using namespace reading;

bool IsDigits(TextView text) {
  if (text.empty()) return false;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

bool IsSeparator(char16_t c) { return c == u' ' || c == u',' || c == u'\r'; }

// Real replies name one or two; a hostile one could name thousands, each
// checked against those before it.
constexpr std::size_t kOriginsKept = 32;

void AddOne(TextView word, Text& origins) {
  // "as2497" and "2497" both become "AS2497". A bare "AS" keeps its letters and then fails the
  // digit test.
  if (word.size() > 2 && (word[0] == u'A' || word[0] == u'a') &&
      (word[1] == u'S' || word[1] == u's')) {
    word.remove_prefix(2);
  }
  if (!IsDigits(word)) return;
  const Text number = u"AS" + Text(word);
  std::size_t kept = 0;
  for (std::size_t at = 0; at < origins.size(); ++kept) {
    std::size_t end = origins.find(u' ', at);
    if (end == Text::npos) end = origins.size();
    // Whole entries are compared, so "AS24" is not taken for a part of "AS2497".
    if (TextView(origins).substr(at, end - at) == number) return;
    at = end + 1;
  }
  // By now kept is the number of entries in the list; at the limit, further numbers are dropped
  // and those already there stay.
  if (kept >= kOriginsKept) return;
  if (!origins.empty()) origins.push_back(u' ');
  origins.append(number);
}

bool IsRouteLine(TextView line) {
  // Both markers are needed: "route6:" does not begin with "route:", as the 6 stands before its
  // colon.
  return BeginsWith(line, u"route:") || BeginsWith(line, u"route6:");
}

bool EndsObject(TextView line) {
  const TextView text = Trim(line);
  return text.empty() || text == u"\r";
}

// The prefix of a route object's head line, as a range of addresses.
std::optional<AddressRange> RoutePrefix(TextView line) {
  Text first;
  Text last;
  // The first colon is the label's; an IPv6 prefix has more of them after it.
  if (!CidrToRange(Trim(TextFrom(line, Find(line, u':') + 1)), first, last)) return std::nullopt;
  return ReadAddressRange(first, last);
}

}  // namespace

// Appends to what origins already holds. "AS2497, 2497 AS7500" added to an empty list gives
// "AS2497 AS7500".
void AddOriginNumbers(TextView written, Text& origins) {
  std::size_t at = 0;
  while (at < written.size()) {
    while (at < written.size() && IsSeparator(written[at])) ++at;
    std::size_t end = at;
    while (end < written.size() && !IsSeparator(written[end])) ++end;
    if (end > at) AddOne(written.substr(at, end - at), origins);
    at = end;
  }
}

Text RouteOrigins(const ReplyLines& lines, const LookupResults& results) {
  Text origins;
  const std::optional<AddressRange> answer =
      ReadAddressRange(results.range_start, results.range_end);
  if (!answer) return origins;
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    const TextView line = lines.List(i);
    if (!IsRouteLine(line)) continue;
    const std::optional<AddressRange> prefix = RoutePrefix(line);
    // Both ends must lie in the prefix, so a route for just a part of the answer adds nothing.
    const bool holds = prefix && prefix->Holds(answer->first) && prefix->Holds(answer->last);
    // The route line opens its object; its origin follows it. The scan
    // goes on after the object, so that each line is read once.
    std::ptrdiff_t next = i + 1;
    TextView origin;
    for (; next < lines.ListCount(); ++next) {
      const TextView attribute = lines.List(next);
      // A new route line ends the object too, even with no empty line between them.
      if (EndsObject(attribute) || IsRouteLine(attribute)) break;
      if (origin.empty() && BeginsWith(attribute, u"origin:")) origin = TextFrom(attribute, 8);
    }
    if (holds) AddOriginNumbers(origin, origins);
    // The loop's own ++i then lands on next. If the next route line is at 9, i becomes 8 here and
    // that line is not skipped.
    i = next - 1;
  }
  return origins;
}

}  // namespace ardelink::detail
