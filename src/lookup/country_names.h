#ifndef ARDELINK_LOOKUP_COUNTRY_NAMES_H
#define ARDELINK_LOOKUP_COUNTRY_NAMES_H

#include <cstddef>
#include <span>

#include "platform/text.h"

namespace ardelink::detail {

struct CountryRow {
  TextView code;
  TextView name;
};

// The 241 rows, in ascending order of the code.
std::span<const CountryRow> CountryTable();

// The Japanese name and the code in parentheses, or "Unknown Country".
Text GetCountryName(TextView code);

}  // namespace ardelink::detail

#endif
