#include <array>
#include <optional>

#include "address/range_notation.h"
#include "parsers/marker_rules.h"
#include "parsers/parsers.h"
#include "parsers/range_field.h"
#include "parsers/reading.h"
#include "parsers/result_state.h"
#include "transport/reply_lines.h"
#include "transport/session.h"

namespace ardelink::detail {
namespace {

using namespace reading;

Text DescriptionOf(TextView line) { return RemoveQuotes(Trim(TextFrom(line, 8))); }

// Each description before the maintainer replaces the one before it.
ScanStep ReadDescription(TextView line, ResultState& r) {
  r.strOrgJP = DescriptionOf(line);
  return ScanStep::kGoOn;
}

// The maintainer is the follow-up query and closes the route object.
ScanStep ReadMaintainer(TextView line, ResultState& r) {
  r.strNextQuery = Text(Trim(TextFrom(line, 9)));
  return ScanStep::kEndNow;
}

constexpr std::array<MarkerRule<ResultState>, 2> kRouteRules = {{
    {u"descr: ", ReadDescription},
    {u"mnt-by: ", ReadMaintainer},
}};

// The route is the block ARIN already gave, and ARIN saw no parent for it:
// ARIN's answer stands.
bool IsArinTopLevelBlock(const FieldRange& route) {
  const ResultState& r = Results();
  return r.strRangeStart == route.start && r.strRangeEnd == route.end && r.strReferFlag == u"1";
}

}  // namespace

Text Get_RADB(Session& session) {
  ResultState& r = Results();
  r.strNextQuery.clear();
  r.strLogIP = r.strReqIP;

  const ReplyLines& lines = lstRecv();
  const std::ptrdiff_t route_line = FindLineBeginning(lines, u"route: ", 0);
  if (route_line < 0) return u"0";
  std::optional<FieldRange> route = CidrFromPosition(session, lines.List(route_line), 10);
  if (!route) return u"0";
  if (IsArinTopLevelBlock(*route)) return u"2";

  r.strRangeStart = std::move(route->start);
  r.strRangeEnd = std::move(route->end);
  // Without a maintainer the route and its description stay stored, but
  // there is nothing to ask next.
  if (ScanLines<ResultState>(lines, route_line + 1, kRouteRules, Results()) < 0) return u"0";

  r.strRangeStart = NullToEmpty(r.strRangeStart);
  r.strRangeEnd = NullToEmpty(r.strRangeEnd);
  TraceResultLine(session, r.strNextQuery);
  return u"1";
}

Text Get_RADBDescr(Session& session) {
  ResultState& r = Results();
  r.strLogIP = r.strReqIP;

  const ReplyLines& lines = lstRecv();
  const std::ptrdiff_t at = FindLineBeginning(lines, u"descr: ", 0);
  if (at < 0) return u"0";
  r.strOrgJP = DescriptionOf(lines.List(at));
  r.strOrgName = r.strOrgJP;
  TraceResultLine(session, r.strOrgJP);
  return u"1";
}

}  // namespace ardelink::detail
