#include "address/range_notation.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "address/address_text.h"
#include "ardelink/address.h"
#include "platform/reading.h"

namespace ardelink::detail {
namespace {

using reading::Before;
using reading::Find;

bool EndsWithText(TextView text, TextView ending) { return text.ends_with(ending); }

// Position of the first "." after the first one (0 when there is none).
std::size_t SecondDot(TextView text) {
  const std::size_t first = Find(text, u'.');
  return first == 0 ? 0 : Find(text, u'.', first + 1);
}

// Any magnitude beyond this is out of every range we test, so reading stops
// growing the value there; the digits are still walked once, no more.
constexpr std::int64_t kSaturated = std::int64_t{1} << 40;

// The value of the number at the start of a field or prefix text: blanks
// before it skipped, an optional sign, decimal digits and an optional
// fraction rounded to the nearest whole number, halves to even. Anything
// that follows the number is ignored; no number at all reads as 0.
std::int64_t NumberAtStart(TextView text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;

  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    ++i;
  }

  auto is_digit = [&](std::size_t at) {
    return at < text.size() && text[at] >= u'0' && text[at] <= u'9';
  };

  std::int64_t whole = 0;
  for (; is_digit(i); ++i) {
    if (whole < kSaturated) whole = whole * 10 + (text[i] - u'0');
    if (whole > kSaturated) whole = kSaturated;
  }

  if (i < text.size() && text[i] == u'.') {
    ++i;
    // Only how the fraction compares with one half matters.
    int versus_half = 0;  // -1 below, 0 exactly, +1 above
    if (is_digit(i)) {
      const int first = text[i] - u'0';
      ++i;
      if (first != 5) {
        versus_half = first > 5 ? 1 : -1;
      } else {
        for (; is_digit(i); ++i) {
          if (text[i] != u'0') versus_half = 1;
        }
      }
      for (; is_digit(i); ++i) {
      }
      const bool round_up = versus_half > 0 || (versus_half == 0 && whole % 2 == 1);
      if (round_up && whole < kSaturated) ++whole;
    }
  }
  return negative ? -whole : whole;
}

// Host-mask octets for prefixes 0 to 32; prefix 0 has no mask of its own
// and uses four zero octets, so a text without "/" gives last = first.
constexpr std::array<std::array<std::uint8_t, 4>, 33> kHostMask = [] {
  std::array<std::array<std::uint8_t, 4>, 33> table{};
  for (int n = 1; n <= 32; ++n) {
    const std::uint32_t mask =
        n == 32 ? 0u : static_cast<std::uint32_t>((std::uint64_t{1} << (32 - n)) - 1);
    for (int octet = 0; octet < 4; ++octet) {
      table[n][octet] = static_cast<std::uint8_t>(mask >> (8 * (3 - octet)));
    }
  }
  return table;
}();

Text Dotted(const std::array<std::uint8_t, 4>& octets) {
  std::string ascii;
  for (std::size_t k = 0; k < octets.size(); ++k) {
    if (k > 0) ascii += '.';
    ascii += std::to_string(octets[k]);
  }
  return Text(ascii.begin(), ascii.end());
}

Text AsText(const Address& address) {
  const std::string text = address.ToString();
  return Text(text.begin(), text.end());
}

// An IPv6 block: the address, then "/" and a prefix of decimal digits from
// 0 to 128; without "/" the address alone. Both ends in canonical form.
bool Ipv6BlockToRange(TextView cidr, Text& first, Text& last) {
  const std::size_t slash = Find(cidr, u'/');
  const std::optional<Address> base = ReadAddressText(slash == 0 ? cidr : Before(cidr, slash));
  if (!base || base->is_ipv4()) return false;
  first = AsText(*base);
  int length = 128;
  if (slash != 0) {
    const TextView digits = reading::TextFrom(cidr, slash + 1);
    if (digits.empty() || digits.size() > 3) return false;
    length = 0;
    for (char16_t c : digits) {
      if (c < u'0' || c > u'9') return false;
      length = length * 10 + (c - u'0');
    }
  }
  const std::optional<AddressRange> block = AddressRange::OfPrefix(*base, length);
  if (!block) return false;
  last = AsText(block->last);
  return true;
}

}  // namespace

Text GetRangeEnd(TextView network) {
  // The first ending that holds decides. Every ending starts with ".", and
  // those of two fields hold a second "." of their own.
  if (EndsWithText(network, u".0.0.0")) {
    return Text(Before(network, Find(network, u'.'))) + u".255.255.255";
  }
  if (EndsWithText(network, u".0.0")) {
    return Text(Before(network, SecondDot(network))) + u".255.255";
  }
  if (EndsWithText(network, u".0")) {
    return Text(network.substr(0, network.size() - 2)) + u".255";
  }
  if (EndsWithText(network, u".255.255.255")) {
    return Text(Before(network, Find(network, u'.'))) + u".255.255.255";
  }
  if (EndsWithText(network, u".255.255")) {
    return Text(Before(network, SecondDot(network))) + u".255.255";
  }
  // A text ending with ".255" keeps its ending, so it and any other text
  // come back unchanged.
  return Text(network);
}

bool CidrToRange(TextView cidr, Text& first, Text& last) {
  if (Find(cidr, u':') != 0) return Ipv6BlockToRange(cidr, first, last);
  std::array<std::uint8_t, 4> octets{};
  std::size_t octets_read = 0;
  std::int64_t prefix = 0;

  auto store_octet = [&](TextView field) {
    const std::int64_t value = NumberAtStart(field);
    if (value < 0 || value > 255) return false;
    octets[octets_read++] = static_cast<std::uint8_t>(value);
    return true;
  };

  std::size_t field_start = 0;
  for (std::size_t i = 0; i < cidr.size(); ++i) {
    if (cidr[i] != u'.' && cidr[i] != u'/') continue;
    if (octets_read == octets.size()) return false;
    if (!store_octet(cidr.substr(field_start, i - field_start))) return false;
    if (cidr[i] == u'/') {
      prefix = NumberAtStart(cidr.substr(i + 1));
      if (prefix < std::numeric_limits<std::int32_t>::min() ||
          prefix > std::numeric_limits<std::int32_t>::max()) {
        return false;
      }
      break;
    }
    field_start = i + 1;
  }

  first = Dotted(octets);
  if (prefix < 0 || prefix > 32) return false;

  const auto& mask = kHostMask[static_cast<std::size_t>(prefix)];
  std::array<std::uint8_t, 4> end{};
  for (std::size_t k = 0; k < octets.size(); ++k) {
    end[k] = static_cast<std::uint8_t>(octets[k] | mask[k]);
  }
  last = Dotted(end);
  return true;
}

Text NullToEmpty(TextView text) { return Text(text); }

}  // namespace ardelink::detail
