#include <array>
#include <optional>

#include "parsers/abuse_mailbox.h"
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


// The e-mail of the contact the block names by "abuse-c:", from the
// contact's own object further down the reply ("nic-hdl-br:" where NIC.br
// answers for LACNIC).
Text AbuseMailbox(const ReplyLines& lines, std::ptrdiff_t block) {
  for (std::ptrdiff_t i = block; i < lines.ListCount(); ++i) {
    const TextView line = lines.List(i);
    // An empty line, or a CR alone, ends the block.
    if (MailboxText(line).empty()) break;
    if (!BeginsWith(line, u"abuse-c:")) continue;
    const std::ptrdiff_t contact =
        NamedObject(lines, MailboxText(TextFrom(line, 9)), {u"nic-hdl:", u"nic-hdl-br:"});
    return contact < 0 ? Text() : ObjectValue(lines, contact, u"e-mail:");
  }
  return {};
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
  r.abuse_mailbox = AbuseMailbox(lines, block);
  r.origin_as.clear();
  return true;
}

}  // namespace ardelink::detail
