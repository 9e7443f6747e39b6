/*
 * Carries the address parser over to UTF-16 text and compares ranges by size; the readers all go
 * through ReadAddressText, so text that is no address ends as an empty optional, false or the
 * unchanged text.
 */
#include "address/address_text.h"

#include <string>

namespace ardelink::detail {
namespace {

// The bytes of last - first, most significant first, so that two widths
// compare as byte arrays.
Address::Bytes Width(const AddressRange& range) {
  Address::Bytes width{};
  int borrow = 0;
  for (int i = 15; i >= 0; --i) {
    const std::size_t at = static_cast<std::size_t>(i);
    int digit = range.last.bytes()[at] - range.first.bytes()[at] - borrow;
    borrow = digit < 0 ? 1 : 0;
    width[at] = static_cast<std::uint8_t>(digit + 256 * borrow);
  }
  return width;
}

}  // namespace

std::optional<Address> ReadAddressText(TextView text) {
  // An address is ASCII; anything else cannot be one.
  std::string ascii;
  ascii.reserve(text.size());
  for (char16_t c : text) {
    // This must come before the cast, which would cut U+0131 down to 0x31, the digit "1".
    if (c > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  return Address::Parse(ascii);
}

std::optional<AddressRange> ReadAddressRange(TextView first, TextView last) {
  const std::optional<Address> from = ReadAddressText(first);
  const std::optional<Address> to = ReadAddressText(last);
  if (!from || !to) return std::nullopt;
  return AddressRange::Of(*from, *to);
}

bool IsIPv6Text(TextView text) {
  const std::optional<Address> address = ReadAddressText(text);
  return address && !address->is_ipv4();
}

Text CanonicalAddressText(TextView text) {
  const std::optional<Address> address = ReadAddressText(text);
  if (!address || address->is_ipv4()) return Text(text);
  const std::string canonical = address->ToString();
  return Text(canonical.begin(), canonical.end());
}

bool IsNarrower(const AddressRange& a, const AddressRange& b) { return Width(a) < Width(b); }

}  // namespace ardelink::detail
