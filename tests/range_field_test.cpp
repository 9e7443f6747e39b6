// Reading a range from a line, and choosing the most specific of several
// networks that hold the address.
#include "parsers/range_field.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "address/address_text.h"
#include "ardelink/address.h"
#include "platform/codepage.h"

namespace ardelink::detail {
namespace {

// The IPv4 address a text reads as, as a number; none when it reads as no
// address or as an IPv6 one.
std::optional<std::uint32_t> DottedNumber(TextView text) {
  // Text that is no address and text that is an IPv6 one both come out as none, so the table needs
  // a single empty value for every refusal.
  const std::optional<Address> address = ReadAddressText(text);
  if (!address || !address->is_ipv4()) return std::nullopt;
  return address->ipv4();
}

// Leading zeros do not mean octal: 010 is ten, 0x0A. A part may have three digits at most, so 0004
// is refused although its value is small. Blanks on either side are refused too, as is the
// fullwidth digit one, which looks like a digit but is another character.
TEST(AddressText, FourDecimalNumbersJoinedByDots) {
  struct Case {
    const char16_t* text;
    std::optional<std::uint32_t> address;
  } cases[] = {
      {u"1.2.3.4", 0x01020304},   {u"0.0.0.0", 0},
      {u"255.255.255.255", 0xFFFFFFFF}, {u"010.001.0.0", 0x0A010000},
      {u"256.1.1.1", {}},         {u"1.2.3", {}},
      {u"1.2.3.4.5", {}},         {u" 1.2.3.4", {}},
      {u"1.2.3.4 ", {}},          {u"1..3.4", {}},
      {u"1.2.3.0004", {}},        {u"banana", {}},
      {u"", {}},                  {u"1.2.3.-4", {}},
      {u"１.2.3.4", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EncodeUtf8(c.text));
    EXPECT_EQ(DottedNumber(c.text), c.address);
  }
}

TEST(AddressText, ARangeReadsBothEndsInOrder) {
  const Address asked = Address::IPv4(0x01020304);
  EXPECT_TRUE(ReadAddressRange(u"1.2.3.0", u"1.2.3.255")->Holds(asked));
  // Both ends belong to the range, so one that starts and ends at the same address holds that
  // address.
  EXPECT_TRUE(ReadAddressRange(u"1.2.3.4", u"1.2.3.4")->Holds(asked));
  EXPECT_FALSE(ReadAddressRange(u"8.8.8.0", u"8.8.8.255")->Holds(asked));
  // The whole IPv4 space has 2^32 addresses, a count that does not fit in 32 bits. A width that
  // wrapped to 0 would make the widest range look like the narrowest.
  EXPECT_TRUE(IsNarrower(*ReadAddressRange(u"0.0.0.0", u"255.255.255.254"),
                         *ReadAddressRange(u"0.0.0.0", u"255.255.255.255")));
  EXPECT_FALSE(ReadAddressRange(u"1.2.3.255", u"1.2.3.0"));  // backwards
  EXPECT_FALSE(ReadAddressRange(u"banana", u"pie"));
  // Each end must be one address by itself; an end that contains a whole range makes the reading
  // fail.
  EXPECT_FALSE(ReadAddressRange(u"1.2.3.4", u"1.2.3.4 - 5.6.7.8"));
  EXPECT_FALSE(ReadAddressRange(u".0", u"1.2.3.255"));
  EXPECT_FALSE(ReadAddressRange(u"", u""));
}

// The canonical form is lower case, without leading zeros and with a run of zero groups shortened
// to "::". A prefix length or a zone such as %eth0 makes the text more than an address, so it is
// returned untouched. So is an IPv4-mapped address, which counts as IPv4 here.
TEST(AddressText, IPv6EndsReadInAnyFormAndComeOutCanonical) {
  struct Case {
    const char16_t* text;
    bool ipv6;
    const char16_t* canonical;  // unchanged for any text but IPv6
  } cases[] = {
      {u"2001:0240:010C::", true, u"2001:240:10c::"},
      {u"2001:4860:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF", true, u"2001:4860:ffff:ffff:ffff:ffff:ffff:ffff"},
      {u"2001:02d8:00e0:0000:0000:0000:0000:0000", true, u"2001:2d8:e0::"},
      {u"::", true, u"::"},
      {u"::ffff:192.0.2.1", false, u"::ffff:192.0.2.1"},  // an IPv4 address
      {u"010.0.0.1", false, u"010.0.0.1"},
      {u"2001:db8::/32", false, u"2001:db8::/32"},
      {u"2001:db8::1%eth0", false, u"2001:db8::1%eth0"},
      {u"", false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EncodeUtf8(c.text));
    EXPECT_EQ(IsIPv6Text(c.text), c.ipv6);
    EXPECT_EQ(EncodeUtf8(CanonicalAddressText(c.text)), EncodeUtf8(c.canonical));
  }
  // Families never mix: an IPv6 range holds no IPv4 address.
  EXPECT_FALSE(ReadAddressRange(u"1.2.3.4", u"2001:db8::"));
  EXPECT_FALSE(ReadAddressRange(u"::", u"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff")
                   ->Holds(Address::IPv4(0x01020304)));
  // The first range has 65,536 addresses and the second 65,537, so one address more is enough to
  // decide.
  EXPECT_TRUE(IsNarrower(*ReadAddressRange(u"2001:db8::", u"2001:db8::ffff"),
                         *ReadAddressRange(u"2001:db8::", u"2001:db8::1:0")));
  // Equal widths in different places: neither range is narrower, because the comparison is strict
  // and looks only at size.
  EXPECT_FALSE(IsNarrower(*ReadAddressRange(u"2001:db8::", u"2001:db8::ffff"),
                          *ReadAddressRange(u"2001:db9::", u"2001:db9::ffff")));
}

TEST(RangeFromPosition, AValueInAnotherColumnIsReadWhole) {
  struct Case {
    const char16_t* line;
    // The column where the value is expected. Counted from 1, the value of the first line starts
    // exactly at 15; in other lines the position falls on a blank before the value or inside it.
    std::size_t p;
    const char16_t* separator;
    const char16_t* start;
    const char16_t* end;
  } cases[] = {
      // The padded layouts: as before.
      {u"inetnum:      1.2.3.0 - 1.2.3.255", 15, u"-", u"1.2.3.0", u"1.2.3.255"},
      {u"inetnum:        1.2.3.0 - 1.2.3.255", 15, u"-", u"1.2.3.0", u"1.2.3.255"},
      {u"NetRange:   1.2.3.0 - 1.2.3.255", 10, u" - ", u"1.2.3.0", u"1.2.3.255"},
      {u"NetRange: - 1.2.3.255", 10, u" - ", u"", u"1.2.3.255"},
      {u"IP Address         : 1.2.3.0-1.2.3.127", 22, u"-", u"1.2.3.0", u"1.2.3.127"},
      {u"inetnum:      1.2.3.0", 15, u"-", u"1.2.3.0", u"1.2.3.255"},
      {u"a. [IPネットワークアドレス]     1.2.3.0-1.2.3.9", 22, u"-", u"1.2.3.0", u"1.2.3.9"},
      // Fewer blanks: the value begins before position p.
      {u"inetnum: 1.2.3.0 - 1.2.3.255", 15, u"-", u"1.2.3.0", u"1.2.3.255"},
      {u"inetnum:1.2.3.0 - 1.2.3.255", 15, u"-", u"1.2.3.0", u"1.2.3.255"},
      {u"IP Address : 1.2.3.0-1.2.3.127", 22, u"-", u"1.2.3.0", u"1.2.3.127"},
      // IPv6: a prefix gives both ends, canonical; a pair is split as it is.
      {u"inet6num:       2001:0240:010c::/48", 15, u"-", u"2001:240:10c::",
       u"2001:240:10c:ffff:ffff:ffff:ffff:ffff"},
      {u"inet6num: ::/0", 15, u"-", u"::", u"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {u"inet6num: 240::/12", 15, u"-", u"240::", u"24f:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {u"NetRange:       2001:4860:: - 2001:4860:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF", 10, u" - ",
       u"2001:4860::", u"2001:4860:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF"},
      {u"inet6num:       2001:db8::/129", 15, u"-", u"2001:db8::/129", u"2001:db8::/129"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EncodeUtf8(c.line));
    const FieldRange range = RangeFromPosition(c.line, c.p, c.separator);
    EXPECT_EQ(EncodeUtf8(range.start), EncodeUtf8(c.start));
    EXPECT_EQ(EncodeUtf8(range.end), EncodeUtf8(c.end));
  }
}

TEST(MostSpecificHolding, TheSmallestRangeThatHoldsTheAddress) {
  const std::vector<FieldRange> ranges = {
      {u"218.160.0.0", u"218.175.255.255"},  // 0: the allocation
      {u"218.165.0.0", u"218.165.255.255"},  // 1: the assignment
      {u"218.165.0.0", u"218.165.255.255"},  // 2: the same again
      {u"218.165.121.0", u"218.165.120.255"},  // 3: backwards
      {u"banana", u"pie"},                   // 4: no addresses
      {u"218.165.121.114", u""},             // 5: no end
      {u"8.8.8.0", u"8.8.8.255"},            // 6: another network
  };
  using Tie = TieGoesTo;
  struct Case {
    const char16_t* address;
    Tie tie;
    // None when no entry holds the address or when the address itself does not read, as with the
    // trailing blank or the empty text.
    std::optional<std::size_t> pick;
  } cases[] = {
      {u"218.165.121.114", Tie::kFirst, 1}, {u"218.165.121.114", Tie::kLast, 2},
      {u"218.170.0.1", Tie::kFirst, 0},     {u"218.170.0.1", Tie::kLast, 0},
      {u"8.8.8.8", Tie::kFirst, 6},         {u"1.2.3.4", Tie::kFirst, {}},
      {u"218.165.121.114 ", Tie::kFirst, {}}, {u"", Tie::kLast, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EncodeUtf8(c.address));
    EXPECT_EQ(MostSpecificHolding(ranges, c.address, c.tie), c.pick);
  }
  // An empty list is allowed and gives no pick.
  EXPECT_EQ(MostSpecificHolding({}, u"1.2.3.4", Tie::kFirst), std::nullopt);
}

TEST(MostSpecificHolding, IPv6NetworksWhereverTheyStand) {
  const std::vector<FieldRange> ranges = {
      {u"2001:240::", u"2001:240:ffff:ffff:ffff:ffff:ffff:ffff"},     // 0: the /32
      {u"2001:240:10c::", u"2001:240:10c:ffff:ffff:ffff:ffff:ffff"},  // 1: the /48
      {u"2001:240:10c:1::", u"2001:240:10c:1:ffff:ffff:ffff:ffff"},   // 2: a /64
      {u"0.0.0.0", u"255.255.255.255"},                               // 3: the IPv4 space
  };
  struct Case {
    const char16_t* address;
    std::optional<std::size_t> pick;
  } cases[] = {
      {u"2001:240:10c:1::ca20:9d1d", 2},
      {u"2001:0240:010c:0002::1", 1},
      {u"2001:240:ffff::1", 0},
      {u"2001:241::1", {}},
      {u"192.0.2.1", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EncodeUtf8(c.address));
    EXPECT_EQ(MostSpecificHolding(ranges, c.address, TieGoesTo::kFirst), c.pick);
  }
}

}  // namespace
}  // namespace ardelink::detail
