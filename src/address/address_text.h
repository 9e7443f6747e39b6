#ifndef ARDELINK_ADDRESS_ADDRESS_TEXT_H
#define ARDELINK_ADDRESS_ADDRESS_TEXT_H

#include <optional>

#include "ardelink/address.h"
#include "platform/text.h"

namespace ardelink::detail {

// An address of either family as Address::Parse reads it; none for any
// other text.
std::optional<Address> ReadAddressText(TextView text);

// A range both of whose ends read as addresses of one family, the first
// not after the last.
std::optional<AddressRange> ReadAddressRange(TextView first, TextView last);

// True when the text reads as an IPv6 address.
bool IsIPv6Text(TextView text);

// An IPv6 address in its canonical form; any other text, an IPv4 address
// included, unchanged.
Text CanonicalAddressText(TextView text);

// True when `a` holds fewer addresses than `b`.
bool IsNarrower(const AddressRange& a, const AddressRange& b);

}  // namespace ardelink::detail

#endif
