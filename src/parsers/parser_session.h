#ifndef ARDELINK_PARSERS_PARSER_SESSION_H
#define ARDELINK_PARSERS_PARSER_SESSION_H

#include "platform/text.h"
#include "transport/session.h"

namespace ardelink::detail {

// What ARIN's record said of the block's parent. A top-level block (an
// empty parent line) leaves the country of the record's contact to others.
enum class ArinBlock { kUnderParent, kTopLevel };

// The results of one lookup object's last lookup. The chain fills
// asked_address; the parsers fill the rest.
struct LookupResults {
  Text asked_address;
  Text logged_address;  // the address the trace lines name
  Text range_start;
  Text range_end;
  Text organization_japanese;
  Text organization_name;  // the English name
  Text country;
  Text next_query;
  ArinBlock arin_block = ArinBlock::kUnderParent;
  Text error_message;
  // Get_ARIN handed on because its record names AFRINIC as the holder: the
  // chain asks AFRINIC before RIPE.
  bool arin_names_afrinic = false;
  // The answering object's abuse mailbox, as the registry wrote it.
  Text abuse_mailbox{};
  // The origin AS of the range: "AS2497", several blank-separated in the
  // order the reply gave them.
  Text origin_as{};
  // Of an AS lookup: the AS's name (as-name, ASName, JPNIC's AS name).
  Text as_name{};
};

// A session whose reply lines the parsers read and whose results they
// fill.
class ParserSession : public Session {
 public:
  LookupResults results;
};

// The result line of a found range: the logged address ":(" start "-" end
// ") " organisation " (" country ")".
Text ResultLine(const LookupResults& results, TextView organisation);

// Writes the result line to the trace when FileLog is on.
void TraceResultLine(ParserSession& session, TextView organisation);

// Both ends of a found range pass through NullToEmpty; an IPv6 end, which
// registries write in many forms, takes its canonical one.
void FinishRangeEnds(LookupResults& results);

// The last step of a parser that found a range: the English name takes the
// Japanese one, both ends are finished, and the result line with the
// Japanese name goes to the trace.
void FinishFoundRange(ParserSession& session);

}  // namespace ardelink::detail

#endif
