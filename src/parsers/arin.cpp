#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "address/address_text.h"
#include "parsers/abuse_mailbox.h"
#include "parsers/marker_rules.h"
#include "parsers/parsers.h"
#include "parsers/registry_referral.h"
#include "parsers/range_field.h"
#include "parsers/route_origins.h"
#include "parsers/line_search.h"
#include "parsers/parser_session.h"
#include "transport/reply_lines.h"
#include "transport/session.h"

namespace ardelink::detail {
namespace {

using namespace reading;

// A record held by one of these belongs to another registry: the chain
// moves on. Today's records spell APNIC's name the British way.
constexpr std::array<TextView, 5> kRegistryNames = {
    u"European Regional Internet Registry",
    u"Asia Pacific Network Information Center",
    u"Latin American and Caribbean IP address Regional Registry",
    u"RIPE Network Coordination Centre",
    u"Asia Pacific Network Information Centre",
};

// ARIN's record for AFRINIC's space: the chain asks AFRINIC next.
constexpr TextView kAfrinicName = u"African Network Information Center";

// True when the holder is a registry; notes whether it is AFRINIC.
bool HandsOnForRegistry(TextView holder, LookupResults& results) {
  if (holder == kAfrinicName) {
    results.arin_names_afrinic = true;
    return true;
  }
  return std::find(kRegistryNames.begin(), kRegistryNames.end(), holder) != kRegistryNames.end();
}

// The type of the last net of the reply, the most specific one: "Transferred
// to LACNIC", "Early Registrations, Transferred to APNIC" say that the
// record is ARIN's note of space another registry now holds.
bool IsTransferredNet(const ReplyLines& lines, LookupResults& results) {
  TextView type;
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    const TextView line = lines.List(i);
    if (BeginsWith(line, u"NetType:")) type = Trim(TextFrom(line, 9));
  }
  const std::optional<Registry> target = TransferNoteTarget(type);
  if (!target) return false;
  if (*target == Registry::kAfrinic) results.arin_names_afrinic = true;
  return true;
}

// The line that decides what the reply is, trimmed, and its index.
struct FirstLine {
  TextView text;
  std::ptrdiff_t index;
};

// Today's replies open with blank and "#" comment lines; the first other
// line is the one that counts. None at all means no answer.
std::optional<FirstLine> FindFirstLine(const ReplyLines& lines) {
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    const TextView text = Trim(lines.List(i));
    if (!text.empty() && !BeginsWith(text, u"#")) return FirstLine{text, i};
  }
  return std::nullopt;
}

bool BeginsWithOrgKey(TextView first) {
  return BeginsWith(first, u"CustName: ") || BeginsWith(first, u"OrgName:");
}

bool IsRecord(TextView first) { return BeginsWithOrgKey(first) || !EndsWith(first, u')'); }

bool IsDottedAddress(TextView text) {
  if (text.empty()) return false;
  for (char16_t c : text) {
    if ((c < u'0' || c > u'9') && c != u'.') return false;
  }
  return true;
}

// Today's list of nets gives each on one line, its range after the handle:
// "Holder NetName (NET-handle) first - last". Such a line no longer ends
// with ")", so it is told by that range.
bool IsTodaysListLine(TextView line) {
  if (BeginsWithOrgKey(line)) return false;
  const std::size_t close = FindLastBefore(line, u')', line.size() + 1);
  const std::size_t open = Find(line, u'(');
  if (close == 0 || open == 0 || open > close) return false;
  const TextView range = Trim(TextFrom(line, close + 1));
  const std::size_t dash = Find(range, u" - ");
  auto is_address = [](TextView end) { return IsDottedAddress(end) || IsIPv6Text(end); };
  return dash != 0 && is_address(Before(range, dash)) && is_address(TextFrom(range, dash + 3));
}

// Record lines. Later lines overwrite earlier ones, so in a reply of more
// than one record the last contact, country and range win.
ScanStep ReadContact(TextView line, LookupResults& r) {
  r.next_query = Text(Trim(TextFrom(line, 12)));
  return ScanStep::kGoOn;
}

ScanStep ReadCountry(TextView line, LookupResults& r) {
  r.country = Text(Trim(TextFrom(line, 10)));
  return ScanStep::kGoOn;
}

ScanStep ReadRange(TextView line, LookupResults& r) {
  FieldRange range = RangeFromPosition(line, 10, u" - ");
  r.range_start = std::move(range.start);
  r.range_end = std::move(range.end);
  return ScanStep::kGoOn;
}

// An empty parent marks a top-level block; once seen it stays marked.
ScanStep ReadParent(TextView line, LookupResults& r) {
  if (Trim(TextFrom(line, 8)).empty()) r.arin_block = ArinBlock::kTopLevel;
  return ScanStep::kGoOn;
}

constexpr std::array<MarkerRule<LookupResults>, 4> kRecordRules = {{
    {u"TechHandle:", ReadContact},
    {u"Country: ", ReadCountry},
    {u"NetRange:", ReadRange},
    {u"Parent:", ReadParent},
}};

// The value of the last OrgName or CustName line: the text after its first
// ":", trimmed. Empty when the reply names no holder.
TextView LastHolderName(const ReplyLines& lines) {
  TextView holder;
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    const TextView line = lines.List(i);
    if (BeginsWith(line, u"OrgName:") || BeginsWith(line, u"CustName:")) holder = line;
  }
  return Trim(TextFrom(holder, Find(holder, u':') + 1));
}

// The OrgAbuseEmail of the answer's record: the first after the last
// NetRange line, the record the range is read from. A reply of one record
// in the old layout gives its holder's lines before the net's.
Text AbuseMailbox(const ReplyLines& lines) {
  std::ptrdiff_t last_net = -1;
  int nets = 0;
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    if (!BeginsWith(lines.List(i), u"NetRange:")) continue;
    last_net = i;
    ++nets;
  }
  std::ptrdiff_t at = FindLineBeginning(lines, u"OrgAbuseEmail:", last_net);
  if (at < 0 && nets <= 1) at = FindLineBeginning(lines, u"OrgAbuseEmail:", 0);
  return at < 0 ? Text() : MailboxText(TextFrom(lines.List(at), 15));
}

// Every record of the reply is a net holding the address, the less
// specific first: their OriginAS values in reply order.
Text Origins(const ReplyLines& lines) {
  Text origins;
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    const TextView line = lines.List(i);
    if (BeginsWith(line, u"OriginAS:")) AddOriginNumbers(TextFrom(line, 10), origins);
  }
  return origins;
}

// A reply whose first line is no list line. Today's record layout puts the
// network lines first and the holder's OrgName or CustName after them; with
// several records the last holder is the most specific one. A first line
// that is neither a holder line nor followed by a range line is an error or
// a notice, not ARIN's answer.
ArinOutcome ReadRecord(ParserSession& session, const FirstLine& first) {
  const ReplyLines& lines = session.reply_lines;
  LookupResults& results = session.results;
  const bool todays =
      !BeginsWithOrgKey(first.text) && FindLineBeginning(lines, u"NetRange:", 0) >= 0;
  if (!todays && !BeginsWith(first.text, u"OrgName:") && !BeginsWith(first.text, u"CustName:")) {
    return ArinOutcome::kNothingHere;
  }
  std::ptrdiff_t rules_from = first.index + 1;
  TextView holder;
  if (todays) {
    holder = LastHolderName(lines);
    // The net's type names where the space went, whoever the holder line names.
    if (IsTransferredNet(lines, results) || HandsOnForRegistry(holder, results)) {
      return ArinOutcome::kNothingHere;
    }
    // The first line is a network line itself here.
    rules_from = first.index;
  } else {
    if (HandsOnForRegistry(Trim(TextFrom(first.text, 9)), results)) {
      return ArinOutcome::kNothingHere;
    }
    // Position 10 is the value of "OrgName:  " and of "CustName: " alike.
    holder = Trim(TextFrom(first.text, 10));
  }
  results.organization_japanese = RemoveQuotes(holder);
  ScanLines<LookupResults>(lines, rules_from, kRecordRules, results);
  FinishFoundRange(session);
  results.abuse_mailbox = AbuseMailbox(lines);
  results.origin_as = Origins(lines);
  return ArinOutcome::kRecordRead;
}

// The handle a list line gives: the text inside its parentheses, or inside
// the second pair when the name before the handle holds a pair of its own.
std::optional<TextView> HandleOfListLine(TextView line) {
  const std::size_t open = Find(line, u'(');
  if (open == 0) return std::nullopt;
  const std::size_t close = Find(line, u')', open + 1);
  if (close == 0) return std::nullopt;
  const std::size_t second_open = Find(line, u'(', close + 1);
  if (second_open == 0) return Mid(line, open + 1, close - open - 1);
  const std::size_t second_close = Find(line, u')', second_open + 1);
  if (second_close == 0) return std::nullopt;
  return Mid(line, second_open + 1, second_close - second_open - 1);
}

// The range a list gives for the net of the line at `index`: after the
// handle on the same line (today), or alone on the next line (the old
// layout). Empty ends when there is none.
FieldRange ListedRange(const ReplyLines& lines, TextView line, std::ptrdiff_t index) {
  TextView range = Trim(TextFrom(line, FindLastBefore(line, u')', line.size() + 1) + 1));
  if (range.empty() && !HandleOfListLine(lines.List(index + 1))) {
    range = Trim(lines.List(index + 1));
  }
  const std::size_t dash = Find(range, u" - ");
  if (dash == 0) return {};
  return {Text(Trim(Before(range, dash))), Text(Trim(TextFrom(range, dash + 3)))};
}

// The handle of the smallest net holding the address; without one, the
// last handle before the list's closing explanation. Nothing here when the
// list names none. Today's list is framed by "#" comment lines, which name no
// net.
ArinReply ReadList(const ReplyLines& lines, const FirstLine& first, bool skip_comments,
                   LookupResults& results) {
  std::vector<TextView> handles;
  std::vector<FieldRange> ranges;
  auto take = [&](TextView line, std::ptrdiff_t index) {
    if (std::optional<TextView> found = HandleOfListLine(line)) {
      handles.push_back(*found);
      ranges.push_back(ListedRange(lines, line, index));
    }
  };
  take(first.text, first.index);
  for (std::ptrdiff_t i = first.index + 1; i < lines.ListCount(); ++i) {
    const TextView line = lines.List(i);
    if (BeginsWith(line, u"To single out one record,")) break;
    if (skip_comments && BeginsWith(Trim(line), u"#")) continue;
    take(line, i);
  }
  if (handles.empty()) return {};
  const std::size_t pick = MostSpecificHolding(ranges, results.asked_address, TieGoesTo::kLast)
                               .value_or(handles.size() - 1);
  results.organization_japanese = RemoveQuotes(Trim(handles[pick]));
  return {ArinOutcome::kListHandle, results.organization_japanese};
}

}  // namespace

ArinReply Get_ARIN(ParserSession& session) {
  LookupResults& r = session.results;
  r.next_query.clear();
  r.arin_block = ArinBlock::kUnderParent;
  r.logged_address = r.asked_address;
  r.arin_names_afrinic = false;

  const ReplyLines& lines = session.reply_lines;
  const std::optional<FirstLine> first = FindFirstLine(lines);
  // An empty answer, comments alone, or ARIN's own "nothing here".
  if (!first || BeginsWith(first->text, u"No match found for")) return {};
  const bool todays_list = IsTodaysListLine(first->text);
  if (!IsRecord(first->text) || todays_list) return ReadList(lines, *first, todays_list, r);
  return {ReadRecord(session, *first), Text()};
}

FollowUpRead Get_ARINCountry(ParserSession& session) {
  const ReplyLines& lines = session.reply_lines;
  const std::ptrdiff_t at = FindLineBeginning(lines, u"Country:", 0);
  if (at < 0) return FollowUpRead::kNothingHere;
  LookupResults& r = session.results;
  r.country = Text(Trim(TextFrom(lines.List(at), 9)));
  TraceResultLine(session, r.organization_japanese);
  return FollowUpRead::kRead;
}

}  // namespace ardelink::detail
