/*
 * Reads IPv4 and IPv6 addresses from text, writes them back in one canonical form and turns pairs
 * of them into ranges and prefixes. Both families share a 16-byte array, most significant byte
 * first: an IPv4 address fills bytes 12 to 15 and leaves zeros before them, so the range code can
 * walk either family with the same loops. A colon in the text decides which parser runs. Text that
 * does not parse, and ends that make no range, come back as an empty optional.
 */
#include "ardelink/address.h"

namespace ardelink {
namespace {

// One number of a dotted address: 1 to 3 digits, at most 255.
std::optional<std::uint32_t> DottedPart(std::string_view digits) {
  // Three digits keep the value at 999 or less, so the sum below cannot overflow. Leading zeros
  // pass and count as decimal: "010" is 10.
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
    // No dot follows the last part, and removing one more character than the view holds would be
    // undefined.
    text.remove_prefix(part < 3 ? dot + 1 : dot);
  }
  return number;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Groups of one to four hex digits joined by colons, at most one "::" for
// one or more zero groups, and a dotted IPv4 address for the last two
// groups. A zone id or a prefix length makes no address.
std::optional<Address::Bytes> ParseColons(std::string_view text) {
  std::array<std::uint16_t, 8> groups{};
  int count = 0;
  int gap = -1;  // where "::" stands, in groups
  std::size_t at = 0;
  if (text.starts_with("::")) {
    gap = 0;
    at = 2;
  } else if (text.starts_with(':')) {
    return std::nullopt;
  }
  while (at < text.size()) {
    if (count == 8) return std::nullopt;
    std::size_t end = at;
    std::uint32_t value = 0;
    // Reading stops after a fifth digit, enough for the length check below to refuse the group. If
    // a dot follows, the value is dropped and ParseDotted reads the same digits again as decimal.
    while (end < text.size() && end - at < 5 && HexValue(text[end]) >= 0) {
      value = (value << 4) | static_cast<std::uint32_t>(HexValue(text[end]));
      ++end;
    }
    if (end < text.size() && text[end] == '.') {
      // The dotted tail fills two of the eight groups, so at most six may stand before it.
      if (count > 6) return std::nullopt;
      const auto tail = ParseDotted(text.substr(at));
      if (!tail) return std::nullopt;
      groups[count++] = static_cast<std::uint16_t>(*tail >> 16);
      groups[count++] = static_cast<std::uint16_t>(*tail & 0xFFFF);
      at = text.size();
      break;
    }
    // An empty group ends here too, which is how "1:::2" fails: its third colon stands where a
    // digit must.
    if (end == at || end - at > 4) return std::nullopt;
    groups[count++] = static_cast<std::uint16_t>(value);
    at = end;
    if (at == text.size()) break;
    if (text[at] != ':') return std::nullopt;
    ++at;
    if (at < text.size() && text[at] == ':') {
      if (gap >= 0) return std::nullopt;
      gap = count;
      ++at;
    } else if (at == text.size()) {
      return std::nullopt;  // a lone colon at the end
    }
  }
  // Without "::" all eight groups must be written; with it at most seven, so that it stands for at
  // least one.
  if (gap < 0 ? count != 8 : count > 7) return std::nullopt;
  Address::Bytes bytes{};
  const int zeros = 8 - count;
  for (int i = 0, out = 0; i < count; ++i, ++out) {
    // For "2001:db8::1" the gap is 2 and five groups are missing, so the third group moves to
    // place 7, bytes 14 and 15. In "1::" the gap equals the count and is never reached here; the
    // zeros come from the cleared array.
    if (i == gap) out += zeros;
    bytes[2 * out] = static_cast<std::uint8_t>(groups[i] >> 8);
    bytes[2 * out + 1] = static_cast<std::uint8_t>(groups[i] & 0xFF);
  }
  return bytes;
}

bool IsIPv4Mapped(const Address::Bytes& bytes) {
  for (int i = 0; i < 10; ++i) {
    if (bytes[i] != 0) return false;
  }
  return bytes[10] == 0xFF && bytes[11] == 0xFF;
}

}  // namespace

std::optional<Address> Address::Parse(std::string_view text) {
  if (text.find(':') == std::string_view::npos) {
    if (const auto number = ParseDotted(text)) return IPv4(*number);
    return std::nullopt;
  }
  const auto bytes = ParseColons(text);
  if (!bytes) return std::nullopt;
  // ::ffff:a.b.c.d is how an IPv4 peer shows on an IPv6 socket: the
  // registries hold it as the IPv4 address.
  if (IsIPv4Mapped(*bytes)) return Address(AddressFamily::kIPv4, IPv4FromBytes(*bytes));
  return IPv6(*bytes);
}

Address Address::IPv6(const Bytes& bytes) { return Address(AddressFamily::kIPv6, bytes); }

// Drops the two 0xFF marker bytes, so the result has the same bytes as the address read from plain
// dotted text.
Address::Bytes Address::IPv4FromBytes(const Bytes& mapped) {
  Bytes bytes{};
  for (int i = 12; i < 16; ++i) bytes[i] = mapped[i];
  return bytes;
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
  if (!is_ipv4()) return IPv6Text();
  std::string text;
  text.reserve(15);
  for (int i = 12; i < 16; ++i) {
    if (i > 12) text.push_back('.');
    text += std::to_string(bytes_[i]);
  }
  return text;
}

// Lower-case groups without leading zeros, the longest run of two or more
// zero groups (the first of equal runs) written "::".
std::string Address::IPv6Text() const {
  std::array<unsigned, 8> groups{};
  for (int i = 0; i < 8; ++i) groups[i] = (unsigned{bytes_[2 * i]} << 8) | bytes_[2 * i + 1];
  int best_start = -1;
  // Starting at 1 keeps a single zero group from being shortened, and the strict comparison below
  // keeps the first of equal runs.
  int best_length = 1;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && groups[end] == 0) ++end;
    if (end - i > best_length) {
      best_start = i;
      best_length = end - i;
    }
    i = end;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(39);
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      text += "::";
      i += best_length - 1;
      continue;
    }
    // After "::" the colon is already there; another would make the text unreadable to
    // ParseColons.
    if (!text.empty() && text.back() != ':') text.push_back(':');
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (groups[i] >> shift) & 0xF;
      // The last digit is written even when it is zero, so a lone zero group shows as "0".
      if (digit == 0 && leading && shift > 0) continue;
      leading = false;
      text.push_back(kDigits[digit]);
    }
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

std::optional<AddressRange> AddressRange::OfPrefix(const Address& base, int length) {
  const int bits = base.is_ipv4() ? 32 : 128;
  if (length < 0 || length > bits) return std::nullopt;
  Address::Bytes last = base.bytes();
  // An IPv4 address keeps its bits in the last four bytes.
  for (int bit = length + (128 - bits); bit < 128; ++bit) {
    last[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(0x80u >> (bit % 8));
  }
  const Address end = base.is_ipv4() ? Address::IPv4((std::uint32_t{last[12]} << 24) |
                                                     (std::uint32_t{last[13]} << 16) |
                                                     (std::uint32_t{last[14]} << 8) | last[15])
                                     : Address::IPv6(last);
  return AddressRange{base, end};
}

std::optional<int> AddressRange::PrefixLength() const {
  if (first.family() != last.family() || last < first) return std::nullopt;
  const Address::Bytes& low = first.bytes();
  const Address::Bytes& high = last.bytes();
  int at = first.is_ipv4() ? 12 : 0;
  int length = 0;
  while (at < 16 && low[at] == high[at]) {
    length += 8;
    ++at;
  }
  if (at == 16) return length;
  int bit = 7;
  // The two bytes differ, so this stops before the bit number falls below zero.
  while (((low[at] >> bit) & 1) == ((high[at] >> bit) & 1)) {
    ++length;
    --bit;
  }
  // Below the shared bits the first end holds only zeros, the last only ones.
  const unsigned rest = (1u << (bit + 1)) - 1;
  if ((low[at] & rest) != 0 || (high[at] & rest) != rest) return std::nullopt;
  for (++at; at < 16; ++at) {
    if (low[at] != 0 || high[at] != 0xFF) return std::nullopt;
  }
  return length;
}

std::string AddressRange::PrefixText() const {
  const auto length = PrefixLength();
  if (!length) return std::string();
  return first.ToString() + "/" + std::to_string(*length);
}

}  // namespace ardelink
