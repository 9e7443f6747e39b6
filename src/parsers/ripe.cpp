#include "parsers/inetnum_block.h"
#include "parsers/parsers.h"
#include "parsers/line_search.h"
#include "parsers/parser_session.h"
#include "transport/reply_lines.h"

namespace ardelink::detail {
namespace {

// The header of the reply comes first; blocks are looked for after it.
constexpr std::ptrdiff_t kFirstBlockLine = 3;

// Today RIPE answers an address it does not hold with a block of this
// name, which names no holder either.
bool IsNotManagedByRipe(TextView netname) {
  return netname == u"NON-RIPE-NCC-MANAGED-ADDRESS-BLOCK";
}

}  // namespace

bool Get_RIPE(ParserSession& session) {
  LookupResults& r = session.results;
  r.logged_address = r.asked_address;

  const ReplyLines& lines = session.reply_lines;
  const std::ptrdiff_t block =
      reading::FindLineBeginning(lines, BlockMarker(r.asked_address), kFirstBlockLine);
  if (block < 0) return false;
  return ReadInetnumBlock(session, lines, block, IsNotManagedByRipe);
}

}  // namespace ardelink::detail
