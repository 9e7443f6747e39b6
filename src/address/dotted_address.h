#ifndef ARDELINK_ADDRESS_DOTTED_ADDRESS_H
#define ARDELINK_ADDRESS_DOTTED_ADDRESS_H

#include <cstdint>
#include <optional>

#include "platform/text.h"

namespace ardelink::detail {

// An IPv4 address as Address::Parse reads it, as a number; none for any
// other text.
std::optional<std::uint32_t> ReadDottedAddress(TextView text);

// A range both of whose ends read as dotted addresses, the first not after
// the last.
struct AddressSpan {
  std::uint32_t first = 0;
  std::uint32_t last = 0;

  bool Holds(std::uint32_t address) const { return first <= address && address <= last; }
  // Addresses in the range less one, so that the whole space fits.
  std::uint32_t Width() const { return last - first; }
};

// None when an end does not read or the range runs backwards.
std::optional<AddressSpan> ReadAddressSpan(TextView first, TextView last);

}  // namespace ardelink::detail

#endif
