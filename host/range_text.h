#ifndef ARDELINK_HOST_RANGE_TEXT_H
#define ARDELINK_HOST_RANGE_TEXT_H

#include <optional>
#include <string_view>

#include "ardelink/address.h"

namespace ardelink::tool {

// A range as a user writes one: an ADDRESS, FIRST-LAST (blanks around the
// dash allowed) or ADDRESS/PREFIX, of either family.
std::optional<AddressRange> ReadRangeText(std::string_view text);

}  // namespace ardelink::tool

#endif
