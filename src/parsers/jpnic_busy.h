#ifndef ARDELINK_PARSERS_JPNIC_BUSY_H
#define ARDELINK_PARSERS_JPNIC_BUSY_H

namespace ardelink::detail {

class ParserSession;

// True when the reply is JPNIC's notice that it is busy, after the busy
// wait; whatever was asked, the chain asks again.
bool WaitIfJpnicBusy(ParserSession& session);

}  // namespace ardelink::detail

#endif
