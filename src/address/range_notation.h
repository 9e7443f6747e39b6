#ifndef ARDELINK_ADDRESS_RANGE_NOTATION_H
#define ARDELINK_ADDRESS_RANGE_NOTATION_H

#include "platform/text.h"

namespace ardelink::detail {

// The last address implied by a network address with trailing zero octets.
Text GetRangeEnd(TextView network);

// First and last address of a CIDR block. False when the text is not a
// readable block; `first` is written once the octets (or the IPv6 address)
// were read, even when the prefix then fails, and `last` only on success.
// A text holding ":" is an IPv6 block ("2001:db8::/32", any text form of
// the address, the prefix 0 to 128, none for a single address); its ends
// come out in canonical form.
bool CidrToRange(TextView cidr, Text& first, Text& last);

// A range text as it goes to the trace: unchanged.
Text NullToEmpty(TextView text);

}  // namespace ardelink::detail

#endif
