#include "range_text.h"

#include <charconv>

namespace ardelink::tool {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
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
    return AddressRange::OfPrefix(*base, bits);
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
