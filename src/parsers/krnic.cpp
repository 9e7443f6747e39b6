#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "address/address_text.h"
#include "address/range_notation.h"
#include "ardelink/settings.h"
#include "parsers/abuse_mailbox.h"
#include "parsers/marker_rules.h"
#include "parsers/parsers.h"
#include "parsers/range_field.h"
#include "parsers/line_search.h"
#include "parsers/parser_session.h"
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
  LookupResults& results;
  bool found = false;
  bool org_name_taken = false;
  Text mailbox{};
};

ScanStep ReadAddress(TextView line, ReplyScan& scan) {
  FieldRange range = RangeFromPosition(line, 22);
  scan.results.range_start = std::move(range.start);
  scan.results.range_end = std::move(range.end);
  scan.found = true;
  return ScanStep::kGoOn;
}

ScanStep ReadProvider(TextView line, ReplyScan& scan) {
  if (auto name = ValueAfterColon(line, 17)) {
    scan.results.organization_japanese = RemoveQuotes(*name);
    scan.found = true;
  }
  return ScanStep::kGoOn;
}

// The holder's own name: the first Org Name line; later ones name contacts.
ScanStep ReadOrgName(TextView line, ReplyScan& scan) {
  if (scan.org_name_taken) return ScanStep::kGoOn;
  if (auto name = OrgNameValue(line)) {
    scan.results.organization_japanese = RemoveQuotes(*name);
    scan.found = true;
    scan.org_name_taken = true;
  }
  return ScanStep::kGoOn;
}

// The network's e-mail ends its lines; nothing after it describes the
// network.
ScanStep ReadMail(TextView line, ReplyScan& scan) {
  if (auto mailbox = ValueAfterColon(line, 7)) scan.mailbox = MailboxText(*mailbox);
  return ScanStep::kEndAfterLine;
}

constexpr std::array<MarkerRule<ReplyScan>, 4> kReplyRules{{
    {u"IP Address", ReadAddress},
    {u"Connect ISP Name", ReadProvider},
    {kOrgNameMarker, ReadOrgName},
    {u"E-Mail ", ReadMail},
}};

bool ScanReply(const ReplyLines& lines, LookupResults& results) {
  ReplyScan scan{results};
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    TextView line = lines.List(i);
    if (Trim(line) == u"No Match") break;
    if (!ApplyMarkerRules<ReplyScan>(line, kReplyRules, scan)) break;
  }
  if (scan.found) {
    results.abuse_mailbox = std::move(scan.mailbox);
    results.origin_as.clear();
  }
  return scan.found;
}

// Asks the KRNIC server about one neighbour; true when it names the same
// organisation. A failed connect or query has closed the exchange itself.
bool NeighbourHasSameHolder(ParserSession& session, const Text& address, const Text& organisation) {
  const RegistryServer& server = session.settings().server(Registry::kKrnic);
  if (!SockConnect(session, server.host, server.port)) return false;
  if (!SockQuery(session, address)) return false;
  SockClose(session);
  return Get_KRORG(session) == organisation;
}

// A reply naming only an organisation: the asked address alone, widened to
// its /24 when the first and last address of that block have the same holder.
void ProbeBlock(ParserSession& session) {
  LookupResults& results = session.results;
  results.range_start = results.logged_address;
  results.range_end = results.logged_address;
  // An IPv6 address has no /24 to widen to.
  if (IsIPv6Text(results.logged_address)) return;

  TextView asked = results.logged_address;
  Text prefix(Before(asked, FindLastBefore(asked, u'.', asked.size() + 1) + 1));
  Text low = prefix + u"0";
  Text high = prefix + u"255";

  if (!NeighbourHasSameHolder(session, low, results.organization_japanese)) return;
  if (!NeighbourHasSameHolder(session, high, results.organization_japanese)) return;
  results.range_start = std::move(low);
  results.range_end = std::move(high);
}

// KISA's layout of today: an English part of "[ Network Information ]"
// blocks, the allocation first and the assignments within it after it.
constexpr TextView kTodaysBlockHead = u"[ Network Information ]";
constexpr TextView kTodaysIPv4Address = u"IPv4 Address";
constexpr TextView kTodaysIPv6Address = u"IPv6 Address";
constexpr TextView kTodaysOrganisation = u"Organization Name";

bool IsTodaysAddressLine(TextView line) {
  return (BeginsWith(line, kTodaysIPv4Address) || BeginsWith(line, kTodaysIPv6Address)) &&
         Find(line, u" : ") != 0;
}

// "a - b (/n)": the text after " : " up to " (/", split at " - ". An IPv6
// network may be given as its prefix alone.
void ReadTodaysRange(TextView line, LookupResults& results) {
  TextView value = TextFrom(line, Find(line, u" : ") + 3);
  if (const std::size_t prefix = Find(value, u" (/"); prefix != 0) value = Before(value, prefix);
  const std::size_t dash = Find(value, u" - ");
  if (dash == 0) {
    results.range_start = Text(Trim(value));
    results.range_end.clear();
    if (Find(value, u':') != 0) {
      CidrToRange(Trim(value), results.range_start, results.range_end);
    }
    return;
  }
  results.range_start = Text(Trim(Before(value, dash)));
  results.range_end = Text(Trim(TextFrom(value, dash + 3)));
}

// The last block of the English part that gives an address line, the most
// specific assignment; false when there is none and the reply is read in
// the old layout.
bool ReadTodaysLayout(const ReplyLines& lines, LookupResults& results) {
  // The Korean part comes first and labels its lines in Korean.
  const std::ptrdiff_t english =
      std::max<std::ptrdiff_t>(FindLineBeginning(lines, u"# ENGLISH", 0), 0);
  std::ptrdiff_t head = -1;
  std::ptrdiff_t chosen = -1;
  for (std::ptrdiff_t i = english; i < lines.ListCount(); ++i) {
    const TextView line = lines.List(i);
    if (BeginsWith(line, kTodaysBlockHead)) head = i;
    if (head >= 0 && IsTodaysAddressLine(line)) chosen = head;
  }
  if (chosen < 0) return false;

  bool range_read = false;
  bool name_read = false;
  bool mail_read = false;
  results.organization_japanese.clear();
  results.abuse_mailbox.clear();
  results.origin_as.clear();
  for (std::ptrdiff_t i = chosen + 1; i < lines.ListCount(); ++i) {
    const TextView line = lines.List(i);
    if (BeginsWith(line, kTodaysBlockHead)) break;
    if (!range_read && IsTodaysAddressLine(line)) {
      ReadTodaysRange(line, results);
      range_read = true;
    }
    if (!name_read && BeginsWith(line, kTodaysOrganisation)) {
      if (auto name = ValueAfterColon(line, kTodaysOrganisation.size() + 1)) {
        results.organization_japanese = RemoveQuotes(*name);
        name_read = true;
      }
    }
    if (!mail_read && BeginsWith(line, u"E-Mail ")) {
      if (auto mailbox = ValueAfterColon(line, 7)) {
        results.abuse_mailbox = MailboxText(*mailbox);
        mail_read = true;
      }
    }
  }
  return true;
}

}  // namespace

bool Get_KRNIC(ParserSession& session) {
  LookupResults& results = session.results;
  results.logged_address = results.asked_address;

  if (ReadTodaysLayout(session.reply_lines, results)) {
    results.country = u"KR";
    FinishFoundRange(session);
    return true;
  }
  if (!ScanReply(session.reply_lines, results)) return false;
  if (results.range_start.empty()) ProbeBlock(session);

  results.country = u"KR";
  FinishFoundRange(session);
  return true;
}

Text Get_KRORG(const ParserSession& session) {
  const ReplyLines& lines = session.reply_lines;
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    if (auto name = OrgNameValue(lines.List(i))) return Text(*name);
  }
  return {};
}

}  // namespace ardelink::detail
