/*
 * Brings a found range into its final form and traces it. The closing step works on results a
 * parser has already filled, so the organisation, the country and both ends must be stored before
 * it runs.
 */
#include "parsers/parser_session.h"

#include "address/address_text.h"
#include "address/range_notation.h"

namespace ardelink::detail {

Text ResultLine(const LookupResults& r, TextView organisation) {
  Text line;
  // The 8 covers the fixed pieces ":(", "-", ") ", " (" and ")": 2 + 1 + 2 + 2 + 1.
  line.reserve(r.logged_address.size() + r.range_start.size() + r.range_end.size() +
               organisation.size() + r.country.size() + 8);
  line.append(r.logged_address).append(u":(").append(r.range_start).append(u"-");
  line.append(r.range_end).append(u") ").append(organisation).append(u" (");
  line.append(r.country).append(u")");
  return line;
}

void TraceResultLine(ParserSession& session, TextView organisation) {
  if (session.FileLogOn()) session.WriteTrace(ResultLine(session.results, organisation));
}

void FinishRangeEnds(LookupResults& r) {
  r.range_start = CanonicalAddressText(NullToEmpty(r.range_start));
  r.range_end = CanonicalAddressText(NullToEmpty(r.range_end));
}

void FinishFoundRange(ParserSession& session) {
  LookupResults& r = session.results;
  r.organization_name = r.organization_japanese;
  // Comes before the trace, so that the line shows the finished ends.
  FinishRangeEnds(r);
  TraceResultLine(session, r.organization_japanese);
}

}  // namespace ardelink::detail
