#ifndef ARDELINK_LOOKUP_REGISTRY_CHAIN_H
#define ARDELINK_LOOKUP_REGISTRY_CHAIN_H

#include "platform/text.h"

namespace ardelink::detail {

class LookupSession;

// One lookup: asks the seven registries in turn (and AFRINIC after ARIN
// when ARIN's record names it) until one answers and
// returns the status text ("OK", "NotFound", "Request String Not found",
// "Invalid Request String", the retry-over text or the JPNIC error text).
// Never throws.
Text GetIPInfo(LookupSession& session, TextView asked_address);

}  // namespace ardelink::detail

#endif
