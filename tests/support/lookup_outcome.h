#ifndef ARDELINK_TESTS_SUPPORT_LOOKUP_OUTCOME_H
#define ARDELINK_TESTS_SUPPORT_LOOKUP_OUTCOME_H

#include <ostream>
#include <string>

#include "ardelink/who.h"

namespace ardelink::testing {

// Everything a host reads after one lookup, to compare lookups made in
// different ways (one by one, on many threads).
struct LookupOutcome {
  std::string status, organization, range, country, server, logs;
  bool operator==(const LookupOutcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LookupOutcome& o) {
  return out << o.status << " | " << o.organization << " | " << o.range << " | " << o.country
             << " | " << o.server;
}

// Runs the lookup and reads every result of it.
inline LookupOutcome LookUpWith(Who& who, const std::string& ip) {
  LookupOutcome o;
  o.status = who.GetIPInfo(ip);
  o.organization = who.Organization();
  o.range = who.IPRange();
  o.country = who.Country();
  o.server = who.WhoisServer();
  o.logs = who.WhoisLogs();
  return o;
}

}  // namespace ardelink::testing

#endif
