#ifndef ARDELINK_LOOKUP_RDAP_TURN_H
#define ARDELINK_LOOKUP_RDAP_TURN_H

#include "lookup/lookup_session.h"
#include "platform/text.h"

namespace ardelink::detail {

// Asks the RDAP service the bootstrap names for the address and fills the
// session's results from the network it answers with: range, holder (as
// both names: RDAP gives no Japanese one), country, abuse mailbox, origin
// AS; WhoisServer is the RDAP host, WhoisLogs gets the JSON texts.
// Returns "OK", "NotFound" or "Refused".
Text AskOverRdap(LookupSession& session, TextView asked_address);

// The whole lookup over RDAP alone: the session made ready and closed as
// the chain does.
Text GetIPInfoOverRdap(LookupSession& session, TextView asked_address);

}  // namespace ardelink::detail

#endif
