#ifndef ARDELINK_HOST_ENGLISH_COUNTRY_NAMES_H
#define ARDELINK_HOST_ENGLISH_COUNTRY_NAMES_H

#include <string_view>

namespace ardelink::tool {

// The English name of a two-letter country code ("JP": "Japan"); empty for
// a code iso-codes does not know.
std::string_view EnglishCountryName(std::string_view code);

}  // namespace ardelink::tool

#endif
