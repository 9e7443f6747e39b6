#include "ardelink/address.h"

namespace ardelink {
namespace {

// One number of a dotted address: 1 to 3 digits, at most 255.
std::optional<std::uint32_t> DottedPart(std::string_view digits) {
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > 255) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> ParseDotted(std::string_view text) {
  std::uint32_t number = 0;
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    const auto value = DottedPart(text.substr(0, dot));
    if (!value) return std::nullopt;
    number = (number << 8) | *value;
    text.remove_prefix(part < 3 ? dot + 1 : dot);
  }
  return number;
}

}  // namespace

std::optional<Address> Address::Parse(std::string_view text) {
  if (const auto number = ParseDotted(text)) return IPv4(*number);
  return std::nullopt;
}

Address Address::IPv4(std::uint32_t number) {
  Bytes bytes{};
  for (int i = 0; i < 4; ++i) bytes[15 - i] = static_cast<std::uint8_t>(number >> (8 * i));
  return Address(AddressFamily::kIPv4, bytes);
}

std::uint32_t Address::ipv4() const {
  if (!is_ipv4()) return 0;
  std::uint32_t number = 0;
  for (int i = 12; i < 16; ++i) number = (number << 8) | bytes_[i];
  return number;
}

std::string Address::ToString() const {
  std::string text;
  text.reserve(15);
  for (int i = 12; i < 16; ++i) {
    if (i > 12) text.push_back('.');
    text += std::to_string(bytes_[i]);
  }
  return text;
}

std::optional<AddressRange> AddressRange::Of(const Address& first, const Address& last) {
  if (first.family() != last.family() || last < first) return std::nullopt;
  return AddressRange{first, last};
}

std::optional<AddressRange> AddressRange::Parse(std::string_view first, std::string_view last) {
  const auto from = Address::Parse(first);
  const auto to = Address::Parse(last);
  if (!from || !to) return std::nullopt;
  return Of(*from, *to);
}

}  // namespace ardelink
