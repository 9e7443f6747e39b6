// Reading a range from a line, and choosing the most specific of several
// networks that hold the address.
#include "parsers/range_field.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "address/dotted_address.h"
#include "platform/codepage.h"

namespace ardelink::detail {
namespace {

TEST(DottedAddress, FourDecimalNumbersJoinedByDots) {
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
    EXPECT_EQ(ReadDottedAddress(c.text), c.address);
  }
}

TEST(DottedAddress, ASpanReadsBothEndsInOrder) {
  EXPECT_TRUE(ReadAddressSpan(u"1.2.3.0", u"1.2.3.255")->Holds(0x01020304));
  EXPECT_TRUE(ReadAddressSpan(u"1.2.3.4", u"1.2.3.4")->Holds(0x01020304));
  EXPECT_FALSE(ReadAddressSpan(u"8.8.8.0", u"8.8.8.255")->Holds(0x01020304));
  EXPECT_EQ(ReadAddressSpan(u"0.0.0.0", u"255.255.255.255")->Width(), 0xFFFFFFFFu);
  EXPECT_FALSE(ReadAddressSpan(u"1.2.3.255", u"1.2.3.0"));  // backwards
  EXPECT_FALSE(ReadAddressSpan(u"banana", u"pie"));
  EXPECT_FALSE(ReadAddressSpan(u"1.2.3.4", u"1.2.3.4 - 5.6.7.8"));
  EXPECT_FALSE(ReadAddressSpan(u".0", u"1.2.3.255"));
  EXPECT_FALSE(ReadAddressSpan(u"", u""));
}

TEST(RangeFromPosition, AValueInAnotherColumnIsReadWhole) {
  struct Case {
    const char16_t* line;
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
  EXPECT_EQ(MostSpecificHolding({}, u"1.2.3.4", Tie::kFirst), std::nullopt);
}

}  // namespace
}  // namespace ardelink::detail
