#include "parsers/inetnum_block.h"

#include <array>
#include <utility>

#include "address/address_text.h"
#include "parsers/abuse_mailbox.h"
#include "parsers/marker_rules.h"
#include "parsers/range_field.h"
#include "parsers/route_origins.h"
#include "platform/reading.h"
#include "parsers/parser_session.h"
#include "transport/reply_lines.h"

namespace ardelink::detail {
namespace {

using namespace reading;

// The block of the whole address space: the registry does not hold the
// address.
bool IsWholeSpace(TextView block_line) {
  return BeginsWith(ValueFromPosition(block_line, kInetnumValueField), u"0.0.0.0") ||
         IsWholeIPv6Space(RangeFromPosition(block_line, kInetnumValueField));
}

bool IsNotManagedHere(const ReplyLines& lines, std::ptrdiff_t block, NotManagedName not_managed) {
  for (std::ptrdiff_t i = block + 1; i < lines.ListCount(); ++i) {
    const TextView line = lines.List(i);
    if (line.empty() || BeginsWith(line, u"country:")) break;
    if (!BeginsWith(line, u"netname:")) continue;
    const TextView netname = Trim(TextFrom(line, 9));
    if (IsIanaBlockName(netname) || not_managed(netname)) return true;
  }
  return false;
}

// Only the first description names the holder.
ScanStep ReadDescription(TextView line, LookupResults& r) {
  if (r.organization_japanese.empty()) {
    r.organization_japanese = RemoveQuotes(Trim(TextFrom(line, 8)));
  }
  return ScanStep::kGoOn;
}

constexpr std::array<MarkerRule<LookupResults>, 2> kBlockRules = {{
    {u"descr:", ReadDescription},
    {u"country:", ReadClosingCountry},
}};

}  // namespace

TextView BlockMarker(TextView asked_address) {
  return IsIPv6Text(asked_address) ? TextView(u"inet6num:") : TextView(u"inetnum:");
}

bool IsIanaBlockName(TextView netname) {
  return netname == u"IANA-BLK" || netname == u"IANA-BLOCK";
}

bool ReadInetnumBlock(ParserSession& session, const ReplyLines& lines, std::ptrdiff_t block,
                      NotManagedName not_managed) {
  const TextView block_line = lines.List(block);
  if (IsWholeSpace(block_line) || IsNotManagedHere(lines, block, not_managed)) return false;

  LookupResults& r = session.results;
  FieldRange range = RangeFromPosition(block_line, kInetnumValueField, u"-");
  r.range_start = std::move(range.start);
  r.range_end = std::move(range.end);
  // Whatever an earlier registry left here is not this block's holder.
  r.organization_japanese.clear();
  ScanObjectLines<LookupResults>(lines, block + 1, kBlockRules, r);
  FinishFoundRange(session);
  r.abuse_mailbox = RpslAbuseMailbox(lines, block, r);
  r.origin_as = RouteOrigins(lines, r);
  return true;
}

}  // namespace ardelink::detail
