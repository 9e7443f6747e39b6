#ifndef ARDELINK_PARSERS_PARSERS_H
#define ARDELINK_PARSERS_PARSERS_H

#include "platform/text.h"

namespace ardelink::detail {

class ParserSession;

// One parser a registry. Each reads the reply lines of the session's last
// exchange, fills the session's results, writes its trace lines through the
// session, and returns what the chain decides on.

enum class JpnicOutcome {
  kFound,
  kBusy,         // after the busy wait
  kUnknownForm,  // the results' error_message holds the text
  kNothingHere,
};
JpnicOutcome Get_JPNIC(ParserSession& session);

// True when the reply named a range or an organisation. May make the /24
// probe's own exchanges with the KRNIC server.
bool Get_KRNIC(ParserSession& session);
// The organisation name of the session's reply lines, double quotes kept.
Text Get_KRORG(const ParserSession& session);

bool Get_APNIC(ParserSession& session);

enum class ArinOutcome {
  kNothingHere,
  kRecordRead,
  kListHandle,  // a list of nets: the handle is the record to ask for next
};
struct ArinReply {
  ArinOutcome outcome = ArinOutcome::kNothingHere;
  Text handle;  // for kListHandle
};
ArinReply Get_ARIN(ParserSession& session);

// What a follow-up reply gave: the line looked for (ARIN's country, RADB's
// description) was read, or the reply holds none.
enum class FollowUpRead { kRead, kNothingHere };
FollowUpRead Get_ARINCountry(ParserSession& session);

bool Get_RIPE(ParserSession& session);
// True when the most specific block that holds the address is one AFRINIC
// manages; read like RIPE's reply.
bool Get_AFRINIC(ParserSession& session);
bool Get_LACNIC(ParserSession& session);

enum class RadbOutcome {
  kNothingHere,
  kRouteWithMaintainer,  // the maintainer is the next query
  kArinBlock,            // the route is the top-level block ARIN gave
};
RadbOutcome Get_RADB(ParserSession& session);
FollowUpRead Get_RADBDescr(ParserSession& session);

}  // namespace ardelink::detail

#endif
