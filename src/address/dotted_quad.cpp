/*
 * Parses strict dotted-quad text into a 32-bit number, checking each part before its digits are
 * converted.
 */
#include "address/dotted_quad.h"

namespace ardelink::detail {

bool IsAddressPart(std::string_view digits) {
  if (digits.empty() || digits.size() > 3) return false;
  if (digits.size() > 1 && digits[0] == '0') return false;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 255;
}

std::optional<std::uint32_t> ParseDottedQuad(std::string_view text) {
  std::uint32_t value = 0;
  for (int part = 0; part < 4; ++part) {
    // The fourth part takes all the remaining text, so in "1.2.3.4.5" it is "4.5" and fails on the
    // dot.
    const std::size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view digits = text.substr(0, dot);
    if (!IsAddressPart(digits)) return std::nullopt;
    std::uint32_t number = 0;
    for (char c : digits) number = number * 10 + static_cast<std::uint32_t>(c - '0');
    value = (value << 8) | number;
    text.remove_prefix(part < 3 ? dot + 1 : dot);
  }
  return value;
}

}  // namespace ardelink::detail
