#include <array>
#include <optional>

#include "parsers/marker_rules.h"
#include "parsers/parsers.h"
#include "parsers/range_field.h"
#include "parsers/line_search.h"
#include "parsers/parser_session.h"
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
ScanStep ReadOwner(TextView line, LookupResults& r) {
  Text& org = r.organization_japanese;
  org.append(RemoveQuotes(Trim(TextFrom(line, 8)))).push_back(u' ');
  return ScanStep::kGoOn;
}


constexpr std::array<MarkerRule<LookupResults>, 2> kBlockRules = {{
    {u"owner: ", ReadOwner},
    {u"country:", ReadClosingCountry},
}};

}  // namespace

bool Get_LACNIC(ParserSession& session) {
  LookupResults& r = session.results;
  r.logged_address = r.asked_address;

  const ReplyLines& lines = session.reply_lines;
  const std::ptrdiff_t block = FindLineBeginning(lines, u"inetnum:", kFirstBlockLine);
  if (block < 0) return false;
  std::optional<FieldRange> range = CidrFromPosition(session, lines.List(block), 10);
  if (!range) return false;

  r.range_start = std::move(range->start);
  r.range_end = std::move(range->end);
  // Whatever an earlier registry left here is not this block's holder.
  r.organization_japanese.clear();
  ScanLines<LookupResults>(lines, block + 1, kBlockRules, r);
  FinishFoundRange(session);
  return true;
}

}  // namespace ardelink::detail
