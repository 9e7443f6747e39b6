#include "range_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace ardelink::tool {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The block of `bits` leading bits that holds `base`: 10.1.2.3/8 is
// 10.0.0.0/8, as a user who names a network by one of its addresses means.
std::optional<AddressRange> OfBlock(const Address& base, int bits) {
  if (bits < 0) return std::nullopt;
  if (base.is_ipv4()) {
    if (bits > 32) return std::nullopt;
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return AddressRange::OfPrefix(Address::IPv4(base.ipv4() & mask), bits);
  }
  if (bits > 128) return std::nullopt;
  Address::Bytes bytes = base.bytes();
  for (int i = 0; i < 16; ++i) {
    const int kept = std::clamp(bits - 8 * i, 0, 8);
    bytes[static_cast<std::size_t>(i)] &= static_cast<std::uint8_t>(0xFF00 >> kept);
  }
  return AddressRange::OfPrefix(Address::IPv6(bytes), bits);
}

}  // namespace

std::optional<AddressRange> ReadRangeText(std::string_view text) {
  text = Trimmed(text);
  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    const auto base = Address::Parse(text.substr(0, slash));
    const std::string_view length = text.substr(slash + 1);
    int bits = -1;
    const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), bits);
    if (!base || length.empty() || error != std::errc() || end != length.data() + length.size()) {
      return std::nullopt;
    }
    return OfBlock(*base, bits);
  }
  // IPv6 text holds no dash.
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    return AddressRange::Parse(Trimmed(text.substr(0, dash)), Trimmed(text.substr(dash + 1)));
  }
  const auto address = Address::Parse(text);
  if (!address) return std::nullopt;
  return AddressRange::Of(*address, *address);
}

}  // namespace ardelink::tool
