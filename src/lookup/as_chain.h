#ifndef ARDELINK_LOOKUP_AS_CHAIN_H
#define ARDELINK_LOOKUP_AS_CHAIN_H

#include "platform/text.h"

namespace ardelink::detail {

class LookupSession;

// One lookup of an AS number ("AS2497"): asks the registries in the
// chain's order, each in its own query form (and AFRINIC after ARIN when
// ARIN's record names it), until one gives the AS's record. Returns the
// status texts of the address chain; a text that is no AS number is
// "Invalid Request String" and is sent nowhere. Never throws.
Text GetASInfo(LookupSession& session, TextView asked_as);

}  // namespace ardelink::detail

#endif
