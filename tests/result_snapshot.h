#ifndef ARDELINK_TESTS_RESULT_SNAPSHOT_H
#define ARDELINK_TESTS_RESULT_SNAPSHOT_H

#include <ostream>
#include <string>

#include "parsers/result_state.h"
#include "platform/codepage.h"

namespace ardelink::testing {

// The result fields a parser fills, in UTF-8 so that failures read well.
struct ResultSnapshot {
  std::string start;
  std::string end;
  std::string org_jp;
  std::string org_name;
  std::string country;

  bool operator==(const ResultSnapshot&) const = default;

  friend void PrintTo(const ResultSnapshot& r, std::ostream* os) {
    *os << "{" << r.start << " - " << r.end << ", org_jp \"" << r.org_jp << "\", org_name \""
        << r.org_name << "\", country \"" << r.country << "\"}";
  }
};

inline ResultSnapshot CurrentResults() {
  const detail::ResultState& r = detail::Results();
  return {detail::EncodeUtf8(r.strRangeStart), detail::EncodeUtf8(r.strRangeEnd),
          detail::EncodeUtf8(r.strOrgJP), detail::EncodeUtf8(r.strOrgName),
          detail::EncodeUtf8(r.strCountry)};
}

// A fresh lookup's state: everything empty but the asked address.
inline void StartLookup(std::string_view asked) {
  detail::Results() = detail::ResultState{};
  detail::Results().strReqIP = detail::DecodeUtf8(asked);
}

}  // namespace ardelink::testing

#endif
