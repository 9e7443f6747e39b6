// The one address rule: what reads as an address, and its canonical text.
#include "ardelink/address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ardelink/lookups.h"

namespace ardelink {
namespace {

TEST(Address, ReadsDottedDecimalAndWritesItCanonically) {
  struct Case {
    const char* text;
    const char* canonical;  // nullptr: no address
  } cases[] = {
      {"192.0.2.1", "192.0.2.1"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      // A zero-padded number is decimal, never octal.
      {"010.0.0.1", "10.0.0.1"},
      {"062.239.237.007", "62.239.237.7"},
      {"000.000.000.000", "0.0.0.0"},
      {"256.1.1.1", nullptr},
      {"1.2.3.0004", nullptr},
      {"1.2.3", nullptr},
      {"1.2.3.4.5", nullptr},
      {"1..3.4", nullptr},
      {" 1.2.3.4", nullptr},
      {"1.2.3.4 ", nullptr},
      {"1.2.3.-4", nullptr},
      {"1.2.3.+4", nullptr},
      {"0x1.2.3.4", nullptr},
      {"example.com", nullptr},
      {"10.1.2.3/24", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Address> address = Address::Parse(c.text);
    if (c.canonical == nullptr) {
      EXPECT_FALSE(address.has_value());
    } else {
      ASSERT_TRUE(address.has_value());
      EXPECT_EQ(address->ToString(), c.canonical);
      EXPECT_EQ(address->family(), AddressFamily::kIPv4);
    }
  }
}

TEST(Address, HoldsItsNumberAndOrdersAsNumbers) {
  const Address a = *Address::Parse("10.0.0.1");
  EXPECT_EQ(a.ipv4(), 0x0A000001u);
  EXPECT_EQ(a, Address::IPv4(0x0A000001u));
  EXPECT_EQ(a, *Address::Parse("010.000.000.001"));
  EXPECT_LT(*Address::Parse("9.255.255.255"), a);
  EXPECT_LT(a, *Address::Parse("10.0.0.2"));
}

TEST(AddressRange, HoldsWhatLiesBetweenItsEnds) {
  const auto range = AddressRange::Parse("62.239.237.0", "62.239.237.255");
  ASSERT_TRUE(range.has_value());
  EXPECT_TRUE(range->Holds(*Address::Parse("062.239.237.7")));
  EXPECT_FALSE(range->Holds(*Address::Parse("10.0.0.1")));
  EXPECT_FALSE(AddressRange::Parse("1.2.3.4", "1.2.3.3").has_value());
  EXPECT_FALSE(AddressRange::Parse("1.2.3.4", "banana").has_value());
}

TEST(AddressOfText, TakesBlanksAroundAndNothingLongerThanTheBound) {
  EXPECT_EQ(AddressOfText(" \t010.0.0.1\t ")->ToString(), "10.0.0.1");
  EXPECT_FALSE(AddressOfText(" \t ").has_value());
  EXPECT_FALSE(AddressOfText("1.2.3.4\n").has_value());
  EXPECT_FALSE(AddressOfText(std::string(kLongestAddressText, ' ') + "1.2.3.4").has_value());
  EXPECT_TRUE(AddressOfText(std::string(kLongestAddressText - 7, ' ') + "1.2.3.4").has_value());
}

}  // namespace
}  // namespace ardelink
