/*
 * Reads an autonomous system number from text, either behind an "AS" prefix in any letter case or,
 * when the caller takes it, as bare digits, and writes it back with the prefix.
 */
#include "ardelink/as_number.h"

namespace ardelink {
namespace {

// UINT32_MAX has ten digits, so longer text is refused before the sum, padding zeros included. Ten
// digits cannot overflow the 64-bit value either.
constexpr std::size_t kMostDigits = 10;

bool IsAsPrefix(std::string_view text) {
  return text.size() >= 2 && (text[0] == 'A' || text[0] == 'a') &&
         (text[1] == 'S' || text[1] == 's');
}

std::optional<std::uint32_t> Digits(std::string_view digits) {
  if (digits.empty() || digits.size() > kMostDigits) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<AsNumber> AsNumber::Parse(std::string_view text, Bare bare) {
  if (IsAsPrefix(text)) {
    if (const auto value = Digits(text.substr(2))) return AsNumber(*value);
    return std::nullopt;
  }
  if (bare == Bare::kNotTaken) return std::nullopt;
  if (const auto value = Digits(text)) return AsNumber(*value);
  return std::nullopt;
}

std::string AsNumber::ToString() const { return "AS" + std::to_string(number_); }

}  // namespace ardelink
