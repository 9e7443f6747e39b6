#ifndef ARDELINK_PARSERS_INETNUM_BLOCK_H
#define ARDELINK_PARSERS_INETNUM_BLOCK_H

#include <cstddef>

#include "platform/text.h"

namespace ardelink::detail {

class ReplyLines;
class ParserSession;

// Where a block line ("inetnum:") gives its range in the older, padded layout.
inline constexpr std::size_t kInetnumValueField = 15;

// The line that opens a block: "inet6num:" when the asked address is an
// IPv6 one, otherwise "inetnum:".
TextView BlockMarker(TextView asked_address);

// The netnames of the registries' objects for the blocks IANA keeps, which
// name no holder.
bool IsIanaBlockName(TextView netname);

// The netname of a block a registry gives for space it does not manage.
using NotManagedName = bool (*)(TextView netname);

// Reads the block whose "inetnum:" or "inet6num:" line is at index
// `block`, as RIPE and AFRINIC write it: false, with nothing stored, for
// the whole-space block, an IANA block and a block whose netname says the
// registry does not manage it;
// otherwise the range, the first description and the country that closes
// the block go to the session's results and the result line to the trace.
bool ReadInetnumBlock(ParserSession& session, const ReplyLines& lines, std::ptrdiff_t block,
                      NotManagedName not_managed);

}  // namespace ardelink::detail

#endif
