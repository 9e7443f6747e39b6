#include <array>
#include <optional>
#include <utility>

#include "ardelink/settings.h"
#include "parsers/marker_rules.h"
#include "parsers/parsers.h"
#include "parsers/range_field.h"
#include "parsers/reading.h"
#include "parsers/result_state.h"
#include "transport/query_connection.h"
#include "transport/reply_lines.h"
#include "transport/session.h"

namespace ardelink::detail {
namespace {

using namespace reading;

constexpr TextView kOrgNameMarker = u"Org Name";

// The value after the first ":" from position `from` on, trimmed; none
// when the line has no such ":".
std::optional<TextView> ValueAfterColon(TextView line, std::size_t from) {
  std::size_t colon = Find(line, u':', from);
  if (colon == 0) return std::nullopt;
  return Trim(TextFrom(line, colon + 1));
}

std::optional<TextView> OrgNameValue(TextView line) {
  if (!BeginsWith(line, kOrgNameMarker)) return std::nullopt;
  return ValueAfterColon(line, kOrgNameMarker.size() + 1);
}

struct ReplyScan {
  ResultState& results;
  bool found = false;
  bool org_name_taken = false;
};

ScanStep ReadAddress(TextView line, ReplyScan& scan) {
  FieldRange range = RangeFromPosition(line, 22);
  scan.results.strRangeStart = std::move(range.start);
  scan.results.strRangeEnd = std::move(range.end);
  scan.found = true;
  return ScanStep::kGoOn;
}

ScanStep ReadProvider(TextView line, ReplyScan& scan) {
  if (auto name = ValueAfterColon(line, 17)) {
    scan.results.strOrgJP = RemoveQuotes(*name);
    scan.found = true;
  }
  return ScanStep::kGoOn;
}

// The holder's own name: the first Org Name line; later ones name contacts.
ScanStep ReadOrgName(TextView line, ReplyScan& scan) {
  if (scan.org_name_taken) return ScanStep::kGoOn;
  if (auto name = OrgNameValue(line)) {
    scan.results.strOrgJP = RemoveQuotes(*name);
    scan.found = true;
    scan.org_name_taken = true;
  }
  return ScanStep::kGoOn;
}

// The contact block follows; nothing after it describes the network.
ScanStep ReadMail(TextView, ReplyScan&) { return ScanStep::kEndAfterLine; }

constexpr std::array<MarkerRule<ReplyScan>, 4> kReplyRules{{
    {u"IP Address", ReadAddress},
    {u"Connect ISP Name", ReadProvider},
    {kOrgNameMarker, ReadOrgName},
    {u"E-Mail ", ReadMail},
}};

bool ScanReply(ResultState& results) {
  const ReplyLines& lines = lstRecv();
  ReplyScan scan{results};
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    TextView line = lines.List(i);
    if (Trim(line) == u"No Match") break;
    if (!ApplyMarkerRules<ReplyScan>(line, kReplyRules, scan)) break;
  }
  return scan.found;
}

// Asks the KRNIC server about one neighbour; true when it names the same
// organisation. A failed connect or query has closed the exchange itself.
bool NeighbourHasSameHolder(Session& session, const Text& address, const Text& organisation) {
  const RegistryServer& server = session.settings().server(Registry::kKrnic);
  if (!SockConnect(session, server.host, server.port)) return false;
  if (!SockQuery(session, address)) return false;
  SockClose(session);
  return Get_KRORG() == organisation;
}

// A reply naming only an organisation: the asked address alone, widened to
// its /24 when the first and last address of that block have the same holder.
void ProbeBlock(Session& session, ResultState& results) {
  results.strRangeStart = results.strLogIP;
  results.strRangeEnd = results.strLogIP;

  TextView asked = results.strLogIP;
  Text prefix(Before(asked, FindLastBefore(asked, u'.', asked.size() + 1) + 1));
  Text low = prefix + u"0";
  Text high = prefix + u"255";

  if (!NeighbourHasSameHolder(session, low, results.strOrgJP)) return;
  if (!NeighbourHasSameHolder(session, high, results.strOrgJP)) return;
  results.strRangeStart = std::move(low);
  results.strRangeEnd = std::move(high);
}

}  // namespace

bool Get_KRNIC(Session& session) {
  ResultState& results = Results();
  results.strLogIP = results.strReqIP;

  if (!ScanReply(results)) return false;
  if (results.strRangeStart.empty()) ProbeBlock(session, results);

  results.strCountry = u"KR";
  FinishFoundRange(session);
  return true;
}

Text Get_KRORG() {
  const ReplyLines& lines = lstRecv();
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    if (auto name = OrgNameValue(lines.List(i))) return Text(*name);
  }
  return {};
}

}  // namespace ardelink::detail
