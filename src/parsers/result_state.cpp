/*
 * Holds one result state for each thread and turns it into the trace line of a found range.
 * FinishFoundRange settles the fields before it traces, because ResultLine reads them back from
 * that same state.
 */
#include "parsers/result_state.h"

#include "address/range_notation.h"
#include "transport/session.h"

namespace ardelink::detail {

ResultState& Results() {
  // Lives as long as the thread, so a field keeps an earlier lookup's value until something
  // overwrites it.
  thread_local ResultState state;
  return state;
}

Text ResultLine(TextView organisation) {
  const ResultState& r = Results();
  Text line;
  // The 8 counts the fixed characters: 2 + 1 + 2 + 2 + 1.
  line.reserve(r.strLogIP.size() + r.strRangeStart.size() + r.strRangeEnd.size() +
               organisation.size() + r.strCountry.size() + 8);
  line.append(r.strLogIP).append(u":(").append(r.strRangeStart).append(u"-");
  line.append(r.strRangeEnd).append(u") ").append(organisation).append(u" (");
  line.append(r.strCountry).append(u")");
  return line;
}

void TraceResultLine(Session& session, TextView organisation) {
  if (session.FileLogOn()) session.WriteTrace(ResultLine(organisation));
}

void FinishFoundRange(Session& session) {
  ResultState& r = Results();
  r.strOrgName = r.strOrgJP;
  r.strRangeStart = NullToEmpty(r.strRangeStart);
  r.strRangeEnd = NullToEmpty(r.strRangeEnd);
  TraceResultLine(session, r.strOrgJP);
}

}  // namespace ardelink::detail
