#ifndef ARDELINK_PARSERS_RESULT_STATE_H
#define ARDELINK_PARSERS_RESULT_STATE_H

#include "platform/text.h"

namespace ardelink::detail {

class Session;

// The results of the last lookup on a thread, shared by every Who of that
// thread. The chain fills strReqIP; the parsers fill the rest.
struct ResultState {
  Text strReqIP;
  Text strLogIP;
  Text strRangeStart;
  Text strRangeEnd;
  Text strOrgJP;
  Text strOrgName;
  Text strCountry;
  Text strNextQuery;
  Text strReferFlag;
  Text strErrMsg;
  // Get_ARIN handed on because its record names AFRINIC as the holder: the
  // chain asks AFRINIC before RIPE.
  bool arin_names_afrinic = false;
};

// The calling thread's result state.
ResultState& Results();

// The result line of a found range:
// strLogIP ":(" start "-" end ") " organisation " (" strCountry ")".
Text ResultLine(TextView organisation);

// Writes the result line to the trace when FileLog is on.
void TraceResultLine(Session& session, TextView organisation);

// The last step of a parser that found a range: the English name takes
// strOrgJP, both ends pass through NullToEmpty, and the result line with
// strOrgJP goes to the trace.
void FinishFoundRange(Session& session);

}  // namespace ardelink::detail

#endif
