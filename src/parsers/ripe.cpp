#include <array>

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

// The header of the reply comes first; blocks are looked for after it.
constexpr std::ptrdiff_t kFirstBlockLine = 3;

// The block of the whole address space: RIPE does not hold the address.
bool IsWholeSpace(TextView block_line) { return Mid(block_line, 15, 7) == u"0.0.0.0"; }

// Today RIPE answers an address it does not hold with a block of this
// name, which names no holder either.
bool IsNotManagedHere(const ReplyLines& lines, std::ptrdiff_t block_index) {
  for (std::ptrdiff_t i = block_index + 1; i < lines.ListCount(); ++i) {
    const TextView line = lines.List(i);
    if (line.empty() || BeginsWith(line, u"country:")) break;
    if (BeginsWith(line, u"netname:") &&
        Trim(TextFrom(line, 9)) == u"NON-RIPE-NCC-MANAGED-ADDRESS-BLOCK") {
      return true;
    }
  }
  return false;
}

// Only the first description names the holder.
ScanStep ReadDescription(TextView line, ResultState& r) {
  if (r.strOrgJP.empty()) r.strOrgJP = RemoveQuotes(Trim(TextFrom(line, 8)));
  return ScanStep::kGoOn;
}


constexpr std::array<MarkerRule<ResultState>, 2> kBlockRules = {{
    {u"descr:", ReadDescription},
    {u"country:", ReadClosingCountry},
}};

}  // namespace

bool Get_RIPE(Session& session) {
  ResultState& r = Results();
  r.strLogIP = r.strReqIP;

  const ReplyLines& lines = lstRecv();
  const std::ptrdiff_t block = FindLineBeginning(lines, u"inetnum:", kFirstBlockLine);
  if (block < 0) return false;
  const TextView block_line = lines.List(block);
  if (IsWholeSpace(block_line) || IsNotManagedHere(lines, block)) return false;

  FieldRange range = RangeFromPosition(block_line, 15, u"-");
  r.strRangeStart = std::move(range.start);
  r.strRangeEnd = std::move(range.end);
  // Whatever an earlier registry left here is not this block's holder.
  r.strOrgJP.clear();
  ScanLines<ResultState>(lines, block + 1, kBlockRules, Results());
  FinishFoundRange(session);
  return true;
}

}  // namespace ardelink::detail
