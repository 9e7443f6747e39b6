#ifndef ARDELINK_ADDRESS_H
#define ARDELINK_ADDRESS_H

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ardelink/export.h"

namespace ardelink {

enum class AddressFamily : std::uint8_t { kIPv4, kIPv6 };

// An internet address: its family and its 128 bits (an IPv4 address in the
// last 32, the rest zero). Addresses of one family order as numbers; every
// IPv4 address orders before every IPv6 one.
class ARDELINK_API Address {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  // The one rule for address text. IPv4: four decimal numbers from 0 to 255
  // of one to three digits each, joined by dots, nothing around them; a
  // zero-padded number is read as decimal ("010.0.0.1" is 10.0.0.1, as the
  // registries read it). IPv6: every text form of RFC 4291 (full,
  // compressed, a dotted IPv4 tail; either letter case); a zone id or a
  // prefix length makes no address. An IPv4-mapped IPv6 address
  // (::ffff:192.0.2.1) is its IPv4 address. Nothing for any other text.
  static std::optional<Address> Parse(std::string_view text);

  // 0.0.0.0.
  Address() = default;

  static Address IPv4(std::uint32_t number);
  // The 16 bytes in network order.
  static Address IPv6(const Bytes& bytes);

  AddressFamily family() const { return family_; }
  bool is_ipv4() const { return family_ == AddressFamily::kIPv4; }
  const Bytes& bytes() const { return bytes_; }
  // The IPv4 address as a number (a*2^24 + b*2^16 + c*2^8 + d); 0 for IPv6.
  std::uint32_t ipv4() const;

  // The canonical text: dotted decimal without leading zeros for IPv4, the
  // form of RFC 5952 for IPv6. This is what is sent, kept and compared.
  std::string ToString() const;

  friend auto operator<=>(const Address&, const Address&) = default;
  friend bool operator==(const Address&, const Address&) = default;

 private:
  Address(AddressFamily family, const Bytes& bytes) : family_(family), bytes_(bytes) {}
  static Bytes IPv4FromBytes(const Bytes& mapped);
  std::string IPv6Text() const;

  AddressFamily family_ = AddressFamily::kIPv4;
  Bytes bytes_{};
};

// The addresses from `first` to `last`, both included, of one family.
struct ARDELINK_API AddressRange {
  Address first;
  Address last;

  // None when the ends are of two families or the range runs backwards.
  static std::optional<AddressRange> Of(const Address& first, const Address& last);
  // Both texts read by Address::Parse.
  static std::optional<AddressRange> Parse(std::string_view first, std::string_view last);
  // The block of `length` leading bits of `base`: `base` as given, up to
  // `base` with every later bit set. None for a length beyond the family's
  // 32 or 128 bits.
  static std::optional<AddressRange> OfPrefix(const Address& base, int length);

  bool Holds(const Address& address) const { return first <= address && address <= last; }

  // The length of the one prefix the range is exactly (24 for 192.0.2.0 to
  // 192.0.2.255, 32 for 2001:db8:: to 2001:db8:ffff:...); none when it is
  // not one prefix.
  std::optional<int> PrefixLength() const;
  // "192.0.2.0/24", "2001:db8::/32"; empty when the range is not one prefix.
  std::string PrefixText() const;
};

}  // namespace ardelink

#endif
