#ifndef ARDELINK_PARSERS_ROUTE_ORIGINS_H
#define ARDELINK_PARSERS_ROUTE_ORIGINS_H

#include "platform/text.h"

namespace ardelink::detail {

class ReplyLines;
struct LookupResults;

// Adds the AS numbers a registry wrote ("AS15169", "as1, AS2", "2497") to
// a blank-separated list, each as "AS" and its digits, each once. Words
// that are no AS number are left out.
void AddOriginNumbers(TextView written, Text& origins);

// The origins of the "route:" and "route6:" objects of the reply whose
// prefix is the results' range or a less specific one holding it, in
// reply order, each once. Empty when none.
Text RouteOrigins(const ReplyLines& lines, const LookupResults& results);

}  // namespace ardelink::detail

#endif
