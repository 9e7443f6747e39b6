#include "address/dotted_address.h"

namespace ardelink::detail {

std::optional<std::uint32_t> ReadDottedAddress(TextView text) {
  std::uint32_t address = 0;
  std::size_t at = 0;
  for (int field = 0; field < 4; ++field) {
    if (field > 0) {
      if (at >= text.size() || text[at] != u'.') return std::nullopt;
      ++at;
    }
    std::uint32_t value = 0;
    std::size_t digits = 0;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9' && digits < 4) {
      value = value * 10 + static_cast<std::uint32_t>(text[at] - u'0');
      ++at;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
    address = (address << 8) | value;
  }
  if (at != text.size()) return std::nullopt;
  return address;
}

std::optional<AddressSpan> ReadAddressSpan(TextView first, TextView last) {
  const std::optional<std::uint32_t> from = ReadDottedAddress(first);
  const std::optional<std::uint32_t> to = ReadDottedAddress(last);
  if (!from || !to || *from > *to) return std::nullopt;
  return AddressSpan{*from, *to};
}

}  // namespace ardelink::detail
