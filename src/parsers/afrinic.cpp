#include "parsers/inetnum_block.h"
#include "parsers/parsers.h"
#include "parsers/range_field.h"
#include "parsers/reading.h"
#include "parsers/result_state.h"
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

bool Get_AFRINIC(Session& session) {
  ResultState& r = Results();
  r.strLogIP = r.strReqIP;

  const ReplyLines& lines = lstRecv();
  // The reply may give the allocation and the assignment within it.
  const std::ptrdiff_t block =
      MostSpecificHead(lines, u"inetnum:", kFirstBlockLine, kInetnumValueField, r.strReqIP);
  if (block < 0) return false;
  return ReadInetnumBlock(session, lines, block, IsNotManagedByAfrinic);
}

}  // namespace ardelink::detail
