#ifndef ARDELINK_AS_NUMBER_H
#define ARDELINK_AS_NUMBER_H

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ardelink/export.h"

namespace ardelink {

// An autonomous system number, 0 to 4294967295, written "AS2497".
class ARDELINK_API AsNumber {
 public:
  // Whether digits without "AS" before them name an AS.
  enum class Bare { kNotTaken, kTaken };

  // "AS2497" or "as2497" (any case of the two letters), and "2497" only
  // when bare numbers are taken: at most ten digits, nothing around them.
  // Nothing for any other text.
  static std::optional<AsNumber> Parse(std::string_view text, Bare bare = Bare::kNotTaken);

  constexpr explicit AsNumber(std::uint32_t number) : number_(number) {}

  constexpr std::uint32_t number() const { return number_; }
  // The canonical text: "AS" and the number in decimal.
  std::string ToString() const;

  constexpr auto operator<=>(const AsNumber&) const = default;

 private:
  std::uint32_t number_;
};

}  // namespace ardelink

#endif
