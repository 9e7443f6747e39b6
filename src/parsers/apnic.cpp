#include <algorithm>
#include <array>
#include <utility>

#include "parsers/abuse_mailbox.h"
#include "parsers/inetnum_block.h"
#include "parsers/marker_rules.h"
#include "parsers/parsers.h"
#include "parsers/registry_referral.h"
#include "parsers/range_field.h"
#include "parsers/route_origins.h"
#include "platform/reading.h"
#include "parsers/parser_session.h"
#include "transport/reply_lines.h"

namespace ardelink::detail {
namespace {

using namespace reading;

// Objects APNIC answers with for space it does not hold itself.
constexpr std::array<TextView, 5> kPlaceholderDescriptions{
    u"Not allocated by APNIC",
    u"This network range is not allocated to APNIC.",
    u"Japan Network Information Center",
    u"Root inetnum object",
    u"Early registration addresses",
};

// Today's placeholder for space APNIC does not manage covers the whole
// space of its family (0.0.0.0 up, or ::/0); its head is the only sign of
// it that does not change.
constexpr TextView kWholeSpaceStart = u"0.0.0.0";

constexpr std::size_t kHeadField = 15;
constexpr std::ptrdiff_t kFirstHeadLine = 2;

enum class Status { kNone, kFound, kRefused };

struct ObjectScan {
  LookupResults& results;
  Status status = Status::kNone;
  bool stub = false;
};

// What APNIC keeps for space it transferred to another region: a netname
// "STUB-...", a description "Transferred to the RIPE region on ...", and
// country ZZ. The holder is in the other region's database.
constexpr TextView kStubNetname = u"STUB-";

bool IsTransferNote(TextView description) { return TransferNoteTarget(description).has_value(); }

bool IsPlaceholder(TextView description) {
  return std::find(kPlaceholderDescriptions.begin(), kPlaceholderDescriptions.end(),
                   description) != kPlaceholderDescriptions.end();
}

// An HZ text (beginning "~{") or an empty one only holds the place until a
// readable description comes.
bool TakesDescription(TextView organisation) {
  return organisation.empty() || BeginsWith(organisation, u"~{");
}

ScanStep ReadDescription(TextView line, ObjectScan& scan) {
  TextView value = Trim(TextFrom(line, 10));
  if (IsPlaceholder(value)) {
    scan.status = Status::kRefused;
    return ScanStep::kEndNow;
  }
  if (IsTransferNote(value)) {
    scan.stub = true;
    return ScanStep::kGoOn;
  }
  Text& organisation = scan.results.organization_japanese;
  if (TakesDescription(organisation)) organisation = RemoveQuotes(value);
  return ScanStep::kGoOn;
}

ScanStep ReadCountry(TextView line, ObjectScan& scan) {
  scan.results.country = ToUpper(Trim(TextFrom(line, 9)));
  return ScanStep::kGoOn;
}

ScanStep ReadNetname(TextView line, ObjectScan& scan) {
  const TextView netname = Trim(TextFrom(line, 9));
  if (BeginsWith(netname, kStubNetname)) scan.stub = true;
  if (!IsIanaBlockName(netname)) return ScanStep::kGoOn;
  scan.status = Status::kRefused;
  return ScanStep::kEndNow;
}

ScanStep ReadSource(TextView, ObjectScan&) { return ScanStep::kEndAfterLine; }

constexpr std::array<MarkerRule<ObjectScan>, 4> kObjectRules{{
    {u"netname:", ReadNetname},
    {u"descr: ", ReadDescription},
    {u"country:", ReadCountry},
    {u"source:", ReadSource},
}};

// Stores the head's range and opens the object; false when the head already
// shows the whole-space placeholder.
bool ReadHead(TextView line, LookupResults& results) {
  const FieldRange range = RangeFromPosition(line, kHeadField);
  results.range_start = range.start;
  results.range_end = range.end;
  results.organization_japanese.clear();
  return range.start != kWholeSpaceStart && !IsWholeIPv6Space(range);
}

// Reads the object from its head on.
Status ReadObject(const ReplyLines& lines, std::ptrdiff_t head, LookupResults& results) {
  if (!ReadHead(lines.List(head), results)) return Status::kRefused;
  ObjectScan scan{results, Status::kFound};
  ScanObjectLines<ObjectScan>(lines, head + 1, kObjectRules, scan);
  return scan.stub ? Status::kRefused : scan.status;
}

}  // namespace

bool Get_APNIC(ParserSession& session) {
  LookupResults& results = session.results;
  results.logged_address = results.asked_address;

  const ReplyLines& lines = session.reply_lines;
  // A reply may give the allocation and the assignment within it.
  const std::ptrdiff_t head =
      MostSpecificHead(lines, BlockMarker(results.asked_address), kFirstHeadLine, kHeadField,
                       results.asked_address);
  if (head < 0 || ReadObject(lines, head, results) != Status::kFound) return false;
  FinishFoundRange(session);
  results.abuse_mailbox = RpslAbuseMailbox(lines, head, results);
  results.origin_as = RouteOrigins(lines, results);
  return true;
}

}  // namespace ardelink::detail
