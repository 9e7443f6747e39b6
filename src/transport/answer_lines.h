#ifndef ARDELINK_TRANSPORT_ANSWER_LINES_H
#define ARDELINK_TRANSPORT_ANSWER_LINES_H

#include "platform/text.h"

namespace ardelink::detail {

class Session;

// Splits a whole answer into reply lines: tabs become blanks, each LF ends a
// line (one CR before it is dropped), and the rest after the last LF is the
// last line. Each line goes to the trace, to WhoisLogs and to the session's
// reply lines, which keep it in the answer's own memory.
void StoreReplyLines(Session& session, Text answer);

}  // namespace ardelink::detail

#endif
