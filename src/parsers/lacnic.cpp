#include <array>
#include <optional>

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
constexpr std::ptrdiff_t kFirstBlockLine = 4;

// Every owner line adds its text and one blank, double quotes removed. The
// text before it holds none already, so cleaning the new part alone keeps
// the work linear in the number of owner lines.
bool ReadOwner(TextView line) {
  Text& org = Results().strOrgJP;
  org.append(RemoveQuotes(Trim(TextFrom(line, 8)))).push_back(u' ');
  return true;
}

// The country closes the block.
bool ReadCountry(TextView line) {
  Results().strCountry = Text(Trim(TextFrom(line, 9)));
  return false;
}

constexpr std::array<LineRule, 2> kBlockRules = {{
    {u"owner: ", ReadOwner},
    {u"country:", ReadCountry},
}};

}  // namespace

bool Get_LACNIC(Session& session) {
  ResultState& r = Results();
  r.strLogIP = r.strReqIP;

  const ReplyLines& lines = lstRecv();
  const std::ptrdiff_t block = FindLineBeginning(lines, u"inetnum:", kFirstBlockLine);
  if (block < 0) return false;
  std::optional<FieldRange> range = CidrFromPosition(session, lines.List(block), 10);
  if (!range) return false;

  r.strRangeStart = std::move(range->start);
  r.strRangeEnd = std::move(range->end);
  // Whatever an earlier registry left here is not this block's holder.
  r.strOrgJP.clear();
  ScanLines(lines, block + 1, kBlockRules);
  FinishFoundRange(session);
  return true;
}

}  // namespace ardelink::detail
