/*
 * Treats an address as sixteen base-256 digits, highest first, and subtracts with a borrow; range
 * levels and lowest starts both rest on that subtraction.
 */
#include "cache/ipv6_levels.h"

#include <bit>
#include <cstdint>

namespace ardelink::detail {

Wide WideDifference(const Wide& high, const Wide& low) {
  Wide difference{};
  int borrow = 0;
  for (int i = 15; i >= 0; --i) {
    int digit = int{high[i]} - int{low[i]} - borrow;
    borrow = digit < 0 ? 1 : 0;
    if (digit < 0) digit += 256;
    difference[i] = static_cast<std::uint8_t>(digit);
  }
  return difference;
}

int WideLevel(const Wide& first, const Wide& last) {
  const Wide size = WideDifference(last, first);
  for (int i = 0; i < 16; ++i) {
    // A difference of 300 is bytes 1 and 44: 8 * 1 + 1 = 9.
    if (size[i] != 0) return 8 * (15 - i) + std::bit_width(unsigned{size[i]});
  }
  return 0;
}

Wide LowestStartAtLevel(const Wide& address, int level) {
  // 2^level - 1: the low `level` bits set.
  Wide below{};
  for (int i = 15, bits = level; i >= 0 && bits > 0; --i, bits -= 8) {
    below[i] = static_cast<std::uint8_t>(bits >= 8 ? 0xFF : (1u << bits) - 1);
  }
  // Subtracting more than the address would wrap round to a huge start.
  if (address < below) return Wide{};
  return WideDifference(address, below);
}

}  // namespace ardelink::detail
