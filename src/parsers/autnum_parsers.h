#ifndef ARDELINK_PARSERS_AUTNUM_PARSERS_H
#define ARDELINK_PARSERS_AUTNUM_PARSERS_H

namespace ardelink::detail {

class ParserSession;

// One parser a reply layout for a query about an AS. Each reads the reply
// lines of the session's last exchange and, when they hold the record of
// the asked AS, fills the session's results (holder, country, AS name,
// abuse mailbox), writes the result line to the trace and returns true.
// Placeholders and records of an AS another registry holds are no answer.

// APNIC, RIPE, AFRINIC and the routing registry: the "aut-num:" object
// with its as-name, and the holder from the organisation object it names
// or its first description.
bool ReadAutNumReply(ParserSession& session);

// JPNIC's AS information, the Japanese holder first and the English one
// beside it.
enum class JpnicAsOutcome { kFound, kBusy, kNothingHere };
JpnicAsOutcome ReadJpnicAsReply(ParserSession& session);

// KISA's AS information.
bool ReadKisaAsReply(ParserSession& session);

// ARIN's ASNumber record. A record of an AS another registry holds hands
// on (and notes AFRINIC when it is AFRINIC's).
bool ReadArinAsReply(ParserSession& session);

// LACNIC's "aut-num:" with its owner, and the e-mail of its abuse contact.
bool ReadLacnicAsReply(ParserSession& session);

}  // namespace ardelink::detail

#endif
