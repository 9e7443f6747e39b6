#include "parsers/inetnum_block.h"
#include "parsers/parsers.h"
#include "parsers/range_field.h"
#include "platform/reading.h"
#include "parsers/parser_session.h"
#include "transport/reply_lines.h"

namespace ardelink::detail {
namespace {

// AFRINIC's header is shorter than RIPE's: blocks may begin at once.
constexpr std::ptrdiff_t kFirstBlockLine = 0;

// Space AFRINIC answers for without managing it carries a netname such as
// "NON-AFRINIC-MANAGED-ADDRESS-BLOCK".
bool IsNotManagedByAfrinic(TextView netname) {
  return reading::Find(netname, u"NON-AFRINIC") != 0;
}

}  // namespace

bool Get_AFRINIC(ParserSession& session) {
  LookupResults& r = session.results;
  r.logged_address = r.asked_address;

  const ReplyLines& lines = session.reply_lines;
  // The reply may give the allocation and the assignment within it.
  const std::ptrdiff_t block =
      MostSpecificHead(lines, BlockMarker(r.asked_address), kFirstBlockLine, kInetnumValueField,
                       r.asked_address);
  if (block < 0) return false;
  return ReadInetnumBlock(session, lines, block, IsNotManagedByAfrinic);
}

}  // namespace ardelink::detail
