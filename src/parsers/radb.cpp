#include <array>
#include <optional>

#include "address/address_text.h"
#include "parsers/marker_rules.h"
#include "parsers/parsers.h"
#include "parsers/range_field.h"
#include "parsers/route_origins.h"
#include "parsers/line_search.h"
#include "parsers/parser_session.h"
#include "transport/reply_lines.h"
#include "transport/session.h"

namespace ardelink::detail {
namespace {

using namespace reading;

constexpr std::size_t kRouteValueField = 10;

Text DescriptionOf(TextView line) { return RemoveQuotes(Trim(TextFrom(line, 8))); }

// Each description before the maintainer replaces the one before it.
ScanStep ReadDescription(TextView line, LookupResults& r) {
  r.organization_japanese = DescriptionOf(line);
  return ScanStep::kGoOn;
}

// The maintainer is the follow-up query and closes the route object.
ScanStep ReadMaintainer(TextView line, LookupResults& r) {
  r.next_query = Text(Trim(TextFrom(line, 9)));
  return ScanStep::kEndNow;
}

constexpr std::array<MarkerRule<LookupResults>, 2> kRouteRules = {{
    {u"descr: ", ReadDescription},
    {u"mnt-by: ", ReadMaintainer},
}};

// The route is the block ARIN already gave, and ARIN saw no parent for it:
// ARIN's answer stands.
bool IsArinTopLevelBlock(const LookupResults& r, const FieldRange& route) {
  return r.range_start == route.start && r.range_end == route.end &&
         r.arin_block == ArinBlock::kTopLevel;
}

// The route object to read: for an IPv4 address the first, for an IPv6
// one the most specific "route6:" holding it, since a routing registry
// lists the aggregate and the routes within it in no fixed order.
std::ptrdiff_t RouteLine(const ReplyLines& lines, TextView asked_address) {
  if (!IsIPv6Text(asked_address)) return FindLineBeginning(lines, u"route: ", 0);
  return MostSpecificHead(lines, u"route6: ", 0, kRouteValueField, asked_address);
}

}  // namespace

RadbOutcome Get_RADB(ParserSession& session) {
  LookupResults& r = session.results;
  r.next_query.clear();
  r.logged_address = r.asked_address;

  const ReplyLines& lines = session.reply_lines;
  const std::ptrdiff_t route_line = RouteLine(lines, r.asked_address);
  if (route_line < 0) return RadbOutcome::kNothingHere;
  std::optional<FieldRange> route =
      CidrFromPosition(session, lines.List(route_line), kRouteValueField);
  if (!route) return RadbOutcome::kNothingHere;
  if (IsArinTopLevelBlock(r, *route)) return RadbOutcome::kArinBlock;

  r.range_start = std::move(route->start);
  r.range_end = std::move(route->end);
  // Without a maintainer the route and its description stay stored, but
  // there is nothing to ask next.
  if (ScanLines<LookupResults>(lines, route_line + 1, kRouteRules, r) < 0) {
    return RadbOutcome::kNothingHere;
  }

  FinishRangeEnds(r);
  // A routing registry names no abuse contact of its own.
  r.abuse_mailbox.clear();
  r.origin_as = RouteOrigins(lines, r);
  TraceResultLine(session, r.next_query);
  return RadbOutcome::kRouteWithMaintainer;
}

FollowUpRead Get_RADBDescr(ParserSession& session) {
  LookupResults& r = session.results;
  r.logged_address = r.asked_address;

  const ReplyLines& lines = session.reply_lines;
  const std::ptrdiff_t at = FindLineBeginning(lines, u"descr: ", 0);
  if (at < 0) return FollowUpRead::kNothingHere;
  r.organization_japanese = DescriptionOf(lines.List(at));
  r.organization_name = r.organization_japanese;
  TraceResultLine(session, r.organization_japanese);
  return FollowUpRead::kRead;
}

}  // namespace ardelink::detail
