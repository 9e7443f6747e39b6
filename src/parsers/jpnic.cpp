#include <thread>
#include <utility>

#include "address/range_notation.h"
#include "parsers/abuse_mailbox.h"
#include "parsers/jpnic_busy.h"
#include "parsers/parsers.h"
#include "parsers/range_field.h"
#include "platform/reading.h"
#include "parsers/parser_session.h"
#include "platform/codepage.h"
#include "transport/reply_lines.h"
#include "transport/session.h"

namespace ardelink::detail {
namespace {

using namespace reading;

constexpr std::ptrdiff_t kKindLine = 5;
constexpr std::size_t kAddressField = 22;
constexpr TextView kArrow = u" <-> ";

enum class ReplyKind { kNoMatch, kNetworkInformation, kBusy, kRangeList };

ReplyKind Classify(TextView line5) {
  if (line5 == u"No match!!" || line5 == u"該当するデータがありません。") {
    return ReplyKind::kNoMatch;
  }
  if (line5 == u"Network Information: [ネットワーク情報]") return ReplyKind::kNetworkInformation;
  if (BeginsWith(line5, u"短時間に")) return ReplyKind::kBusy;
  return ReplyKind::kRangeList;
}

// `"` line `" (Request IP:` address `)`: how a line the parser cannot read
// is quoted in its messages.
Text QuotedForRequest(TextView prefix, TextView line, TextView address) {
  Text text(prefix);
  text.append(u"\"").append(line).append(u"\" (Request IP:").append(address).append(u")");
  return text;
}

// "[" start " <-> " end "]", the arrow at position `arrow`. Without a "["
// before it the start runs from the line's beginning; without a "]" after
// it the end runs to the line's end.
FieldRange ArrowRange(TextView line, std::size_t arrow) {
  std::size_t open = FindLastBefore(line, u'[', arrow);
  TextView start = open == 0 ? Before(line, arrow) : Mid(line, open + 1, arrow - open - 1);
  std::size_t end_from = arrow + kArrow.size();
  std::size_t close = Find(line, u']', end_from);
  TextView end = close == 0 ? TextFrom(line, end_from) : Mid(line, end_from, close - end_from);
  return {Text(Trim(start)), Text(Trim(end))};
}

bool IsSingleByteAt(TextView line, std::size_t p) {
  TextView c = Mid(line, p, 1);
  return !c.empty() && Cp932ByteLength(c.front()) == 1;
}

// The holder's name stands before the "(" that opens its English name. An
// English name may hold parentheses of its own: a "(" with two single-byte
// characters before it is taken as one of those while an earlier "(" exists.
// A line without any "(" is the name as a whole.
Text HolderName(TextView line) {
  std::size_t open = FindLastBefore(line, u'(', line.size() + 1);
  if (open == 0) return Text(Trim(line));
  for (;;) {
    if (open < 3 || !IsSingleByteAt(line, open - 1) || !IsSingleByteAt(line, open - 2)) break;
    std::size_t earlier = FindLastBefore(line, u'(', open);
    if (earlier == 0) break;
    open = earlier;
  }
  return Text(Trim(Before(line, open)));
}

void TraceRelatedRange(Session& session, TextView line, std::size_t arrow, TextView previous) {
  FieldRange range = ArrowRange(line, arrow);
  Text trace = range.start;
  trace.append(u":(").append(range.start).append(u"-").append(range.end).append(u") ");
  trace.append(HolderName(previous)).append(u" (JP)");
  session.WriteTrace(trace);
}

// The text after the marker, trimmed, when the line holds it: the last such
// line wins.
void ReadLabelled(TextView line, TextView marker, Text& target) {
  std::size_t at = FindNoCase(line, marker);
  if (at != 0) target = Text(Trim(TextFrom(line, at + marker.size())));
}

// The network's abuse contact: both layouts label it "[Abuse]".
void ReadAbuse(TextView line, Text& mailbox) {
  constexpr TextView kMarker = u"[Abuse]";
  if (std::size_t at = FindNoCase(line, kMarker); at != 0) {
    mailbox = MailboxText(TextFrom(line, at + kMarker.size()));
  }
}

// Organisation names and related ranges, from line 7 on.
void ReadNetworkLines(Session& session, const ReplyLines& lines, LookupResults& results) {
  for (std::ptrdiff_t i = 7; i < lines.ListCount(); ++i) {
    TextView line = lines.List(i);
    ReadLabelled(line, u"[組織名]", results.organization_japanese);
    ReadLabelled(line, u"[Organization]", results.organization_name);
    ReadAbuse(line, results.abuse_mailbox);
    std::size_t arrow = Find(line, kArrow);
    if (arrow != 0 && session.FileLogOn()) {
      TraceRelatedRange(session, line, arrow, lines.List(i - 1));
    }
  }
}

// The address line in its three notations: range, CIDR block, or a single
// network address.
bool ReadAddressLine(TextView line, LookupResults& results) {
  if (Find(line, u'-', kAddressField) != 0) {
    FieldRange range = RangeFromPosition(line, kAddressField);
    results.range_start = std::move(range.start);
    results.range_end = GetRangeEnd(range.end);
    return true;
  }
  if (Find(line, u'/', kAddressField) != 0) {
    Text first;
    Text last;
    if (!CidrToRange(Trim(TextFrom(line, kAddressField)), first, last)) return false;
    results.range_start = std::move(first);
    results.range_end = std::move(last);
    return true;
  }
  FieldRange range = RangeFromPosition(line, kAddressField);
  results.range_start = std::move(range.start);
  results.range_end = std::move(range.end);
  return true;
}

bool ReadNetworkInformation(Session& session, const ReplyLines& lines, LookupResults& results) {
  TextView address_line = lines.List(6);
  if (FindNoCase(address_line, u"[IPネットワークアドレス]") == 0) {
    // The chain goes on to the next registry; no message is kept for it,
    // since nothing would read one.
    session.Trace(QuotedForRequest(u"Invalid data JPNIC ", address_line, results.logged_address));
    return false;
  }
  if (!ReadAddressLine(address_line, results)) return false;
  results.abuse_mailbox.clear();
  ReadNetworkLines(session, lines, results);
  return true;
}

// "Japanese name (English name)", split at the first "(" after column 1.
// Without one the line is the only name there is, and serves as both.
void SplitOrganisationLine(TextView line, LookupResults& results) {
  std::size_t open = Find(line, u'(', 2);
  if (open == 0) {
    results.organization_japanese = Text(Trim(line));
    results.organization_name = results.organization_japanese;
    return;
  }
  results.organization_japanese = Text(Trim(Before(line, open)));
  std::size_t after = line.size() - open;  // characters after the "("
  results.organization_name = Text(Mid(line, open + 1, after == 0 ? 0 : after - 1));
}

// False when neither line 6 nor line 8 holds a range.
bool ReadRangeList(Session& session, const ReplyLines& lines, LookupResults& results) {
  std::ptrdiff_t range_index = 6;
  std::size_t arrow = Find(lines.List(range_index), kArrow);
  if (arrow == 0) {
    range_index = 8;
    arrow = Find(lines.List(range_index), kArrow);
  }
  if (arrow == 0) {
    session.Trace(Text(u"invalid data (other)") + results.logged_address);
    results.error_message =
        QuotedForRequest(u"Invalid data JPNIC (Other) ", lines.List(8), results.logged_address);
    return false;
  }
  FieldRange range = ArrowRange(lines.List(range_index), arrow);
  results.range_start = std::move(range.start);
  results.range_end = std::move(range.end);
  // The list names no contacts.
  results.abuse_mailbox.clear();
  SplitOrganisationLine(lines.List(range_index - 1), results);
  return true;
}

JpnicOutcome WaitBusy(Session& session, const LookupResults& results) {
  session.Trace(Text(u"JPNIC is Busy Retry to ") + results.logged_address);
  std::this_thread::sleep_for(session.settings().jpnic_busy_wait);
  return JpnicOutcome::kBusy;
}

JpnicOutcome Found(ParserSession& session) {
  LookupResults& results = session.results;
  results.country = u"JP";
  results.origin_as.clear();
  FinishRangeEnds(results);
  TraceResultLine(session, results.organization_japanese);
  return JpnicOutcome::kFound;
}

}  // namespace

JpnicOutcome Get_JPNIC(ParserSession& session) {
  LookupResults& results = session.results;
  results.logged_address = results.asked_address;

  const ReplyLines& lines = session.reply_lines;
  if (lines.ListCount() <= kKindLine) return JpnicOutcome::kNothingHere;
  if (Find(lines.List(0), u"<JPNIC WHOIS HELP>") != 0) return JpnicOutcome::kNothingHere;

  switch (Classify(lines.List(kKindLine))) {
    case ReplyKind::kNoMatch:
      return JpnicOutcome::kNothingHere;
    case ReplyKind::kNetworkInformation:
      if (!ReadNetworkInformation(session, lines, results)) return JpnicOutcome::kNothingHere;
      return Found(session);
    case ReplyKind::kBusy:
      return WaitBusy(session, results);
    case ReplyKind::kRangeList:
      if (!ReadRangeList(session, lines, results)) return JpnicOutcome::kUnknownForm;
      return Found(session);
  }
  return JpnicOutcome::kNothingHere;
}

}  // namespace ardelink::detail

namespace ardelink::detail {

bool WaitIfJpnicBusy(ParserSession& session) {
  const ReplyLines& lines = session.reply_lines;
  if (lines.ListCount() <= kKindLine) return false;
  if (Classify(lines.List(kKindLine)) != ReplyKind::kBusy) return false;
  WaitBusy(session, session.results);
  return true;
}

}  // namespace ardelink::detail
