#ifndef ARDELINK_PARSERS_PARSERS_H
#define ARDELINK_PARSERS_PARSERS_H

#include "platform/text.h"

namespace ardelink::detail {

class Session;

// One parser a registry. Each reads the reply lines of the last exchange
// (lstRecv()), fills the calling thread's result state (Results()), writes
// its trace lines through the session, and returns what the chain decides on.

// 1 found, 0 busy (after the busy wait), 9 unknown form (strErrMsg holds the
// text), -1 nothing here.
int Get_JPNIC(Session& session);

// True when the reply named a range or an organisation. May make the /24
// probe's own exchanges with the KRNIC server.
bool Get_KRNIC(Session& session);
// The organisation name of the current reply lines, double quotes kept.
Text Get_KRORG();

bool Get_APNIC(Session& session);

// "1" record read, "0" nothing here, otherwise the handle to query next.
Text Get_ARIN(Session& session);
// "1" when a country line was found, otherwise "0".
Text Get_ARINCountry(Session& session);

bool Get_RIPE(Session& session);
// True when the most specific block that holds the address is one AFRINIC
// manages; read like RIPE's reply.
bool Get_AFRINIC(Session& session);
bool Get_LACNIC(Session& session);

// "1" route with a maintainer, "2" route equals the stored ARIN range,
// "0" nothing here.
Text Get_RADB(Session& session);
// "1" when a description line was found, otherwise "0".
Text Get_RADBDescr(Session& session);

}  // namespace ardelink::detail

#endif
