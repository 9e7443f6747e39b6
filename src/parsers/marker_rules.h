#ifndef ARDELINK_PARSERS_MARKER_RULES_H
#define ARDELINK_PARSERS_MARKER_RULES_H

#include <span>

#include "parsers/reading.h"
#include "platform/text.h"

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

}  // namespace ardelink::detail

#endif
