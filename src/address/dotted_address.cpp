/*
 * Turns 16-bit text into IPv4 numbers by narrowing it to ASCII and handing it to the public
 * address parser, and pairs two such numbers into a range.
 */
#include "address/dotted_address.h"

#include <string>

#include "ardelink/address.h"

namespace ardelink::detail {

std::optional<std::uint32_t> ReadDottedAddress(TextView text) {
  // An address is ASCII; anything else cannot be one.
  std::string ascii;
  ascii.reserve(text.size());
  for (char16_t c : text) {
    if (c > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  const auto address = Address::Parse(ascii);
  if (!address) return std::nullopt;
  return address->ipv4();
}

std::optional<AddressSpan> ReadAddressSpan(TextView first, TextView last) {
  const std::optional<std::uint32_t> from = ReadDottedAddress(first);
  const std::optional<std::uint32_t> to = ReadDottedAddress(last);
  // Equal ends pass: a range of one address has Width() 0.
  if (!from || !to || *from > *to) return std::nullopt;
  return AddressSpan{*from, *to};
}

}  // namespace ardelink::detail
