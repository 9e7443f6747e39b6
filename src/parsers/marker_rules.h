#ifndef ARDELINK_PARSERS_MARKER_RULES_H
#define ARDELINK_PARSERS_MARKER_RULES_H

#include <cstddef>
#include <span>

#include "platform/reading.h"
#include "parsers/parser_session.h"
#include "platform/text.h"
#include "transport/reply_lines.h"

namespace ardelink::detail {

// What a line rule tells the scan of a reply.
enum class ScanStep {
  kGoOn,          // next rule, then next line
  kEndNow,        // the scan ends here; the line's other rules are not made
  kEndAfterLine,  // the line's other rules are made, then the scan ends
};

// A kind of attribute line: the marker it begins with and what reading it
// does to the scan's state.
template <typename Scan>
struct MarkerRule {
  TextView marker;
  ScanStep (*read)(TextView line, Scan& scan);
};

// Makes every rule whose marker begins the line, in table order. Returns
// whether the scan goes on after this line.
template <typename Scan>
bool ApplyMarkerRules(TextView line, std::span<const MarkerRule<Scan>> rules, Scan& scan) {
  bool go_on = true;
  for (const MarkerRule<Scan>& rule : rules) {
    if (!reading::BeginsWith(line, rule.marker)) continue;
    ScanStep step = rule.read(line, scan);
    if (step == ScanStep::kEndNow) return false;
    if (step == ScanStep::kEndAfterLine) go_on = false;
  }
  return go_on;
}

// Reads the lines from `from` on by their rules until a rule ends the scan.
// Returns the index of the line that ended it, or -1 when the lines ran out.
template <typename Scan>
std::ptrdiff_t ScanLines(const ReplyLines& lines, std::ptrdiff_t from,
                         std::span<const MarkerRule<Scan>> rules, Scan& scan) {
  for (std::ptrdiff_t i = from < 0 ? 0 : from; i < lines.ListCount(); ++i) {
    if (!ApplyMarkerRules<Scan>(lines.List(i), rules, scan)) return i;
  }
  return -1;
}

// ScanLines within one object: an empty line ends it, so that nothing of a
// later object (a role or irt object carries a country of its own) is
// read as this one's.
template <typename Scan>
std::ptrdiff_t ScanObjectLines(const ReplyLines& lines, std::ptrdiff_t from,
                               std::span<const MarkerRule<Scan>> rules, Scan& scan) {
  for (std::ptrdiff_t i = from < 0 ? 0 : from; i < lines.ListCount(); ++i) {
    const TextView line = lines.List(i);
    if (reading::Trim(line).empty()) return -1;
    if (!ApplyMarkerRules<Scan>(line, rules, scan)) return i;
  }
  return -1;
}

// The "country:" line that closes a block: its value, trimmed, is the
// country, and nothing after it belongs to the block.
inline ScanStep ReadClosingCountry(TextView line, LookupResults& r) {
  r.country = Text(reading::Trim(reading::TextFrom(line, 9)));
  return ScanStep::kEndNow;
}

}  // namespace ardelink::detail

#endif
