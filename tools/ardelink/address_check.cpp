#include "address_check.h"

namespace ardelink::tool {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One number of the four: 1 to 3 digits, 0 to 255. Leading zeros are taken
// as decimal, as the registries take them.
bool IsOctet(std::string_view part) {
  if (part.empty() || part.size() > 3) return false;
  unsigned value = 0;
  for (const char c : part) {
    if (!IsDigit(c)) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 255;
}

}  // namespace

std::optional<std::string_view> CheckedAddress(std::string_view text) {
  if (text.size() > kLongestAddress) return std::nullopt;
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  std::string_view rest = text;
  for (int i = 0; i < 4; ++i) {
    const auto dot = rest.find('.');
    const bool last = i == 3;
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    if (!IsOctet(rest.substr(0, dot))) return std::nullopt;
    rest = last ? std::string_view() : rest.substr(dot + 1);
  }
  return text;
}

}  // namespace ardelink::tool
