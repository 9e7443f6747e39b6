// The one address rule: what reads as an address, and its canonical text.
#include "ardelink/address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ardelink/lookups.h"

namespace ardelink {
namespace {

// Table-driven checks of how Address reads and writes text and how AddressRange and AddressOfText
// build on it. In the two tables of address texts each row goes through Address::Parse and, if it
// reads, back through ToString, so reader and writer are checked together; a nullptr canonical
// text marks input that must be refused. The range tests start from two end texts or from a base
// and a prefix length, and compare both ends or the prefix as text. No test shares state with
// another.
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
      // ASSERT leaves the whole test when it fails, which keeps the lines below from reading an
      // empty optional; the rows after it are then not run.
      ASSERT_TRUE(address.has_value());
      EXPECT_EQ(address->ToString(), c.canonical);
      EXPECT_EQ(address->family(), AddressFamily::kIPv4);
    }
  }
}

TEST(Address, ReadsEveryIPv6FormAndWritesTheCanonicalOne) {
  struct Case {
    const char* text;
    const char* canonical;  // nullptr: no address
    // Rows that leave this out get IPv6, so only the mapped addresses have to name a family.
    AddressFamily family = AddressFamily::kIPv6;
  } cases[] = {
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"2001:0db8::0001", "2001:db8::1"},
      {"2001:DB8::AbCd", "2001:db8::abcd"},
      {"2001:db8:0:0:0:0:2:1", "2001:db8::2:1"},
      {"2001:db8::0:1", "2001:db8::1"},
      // A single zero group is not compressed.
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
      // The longest run wins, the first of equal ones.
      {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
      {"0000:0000:0000:0000:0000:0000:0000:0000", "::"},
      {"::", "::"},
      {"::1", "::1"},
      {"1::", "1::"},
      {"fe80::", "fe80::"},
      {"2001:db8::1.2.3.4", "2001:db8::102:304"},
      {"64:ff9b::192.0.2.33", "64:ff9b::c000:221"},
      {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
      // An IPv4-mapped address is looked up as its IPv4 address.
      {"::ffff:192.0.2.1", "192.0.2.1", AddressFamily::kIPv4},
      {"::FFFF:c000:0201", "192.0.2.1", AddressFamily::kIPv4},
      {"0:0:0:0:0:ffff:010.0.0.1", "10.0.0.1", AddressFamily::kIPv4},
      {"1:2:3:4:5:6:7:8:9", nullptr},
      {"1:2:3:4:5:6:7", nullptr},
      {"1:2:3:4::5:6:7:8", nullptr},
      {":::", nullptr},
      {"1::2::3", nullptr},
      {":1::", nullptr},
      {"1::2:", nullptr},
      {"1:2:3:4:5:6:7:", nullptr},
      {"12345::1", nullptr},
      {"2001:db8::g", nullptr},
      {"fe80::1%eth0", nullptr},
      {"2001:db8::/32", nullptr},
      {"[2001:db8::1]", nullptr},
      {"2001:db8::1.2.3", nullptr},
      {"2001:db8::1.2.3.4:1", nullptr},
      {"1:2:3:4:5:6:7:1.2.3.4", nullptr},
      {"::1.2.3.256", nullptr},
      {" ::1", nullptr},
      {":", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Address> address = Address::Parse(c.text);
    if (c.canonical == nullptr) {
      EXPECT_FALSE(address.has_value());
    } else {
      ASSERT_TRUE(address.has_value());
      EXPECT_EQ(address->ToString(), c.canonical);
      EXPECT_EQ(address->family(), c.family);
      EXPECT_EQ(Address::Parse(address->ToString()), address) << "the canonical text reads back";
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
  // The family decides before the number does: "::" has the number 0, yet the highest IPv4 address
  // still sorts below it.
  EXPECT_LT(*Address::Parse("255.255.255.255"), *Address::Parse("::"));
  // 1:0 in the last two groups is 0x10000, one more than ffff.
  EXPECT_LT(*Address::Parse("2001:db8::ffff"), *Address::Parse("2001:db8::1:0"));
}

TEST(AddressRange, HoldsWhatLiesBetweenItsEnds) {
  const auto range = AddressRange::Parse("62.239.237.0", "62.239.237.255");
  ASSERT_TRUE(range.has_value());
  EXPECT_TRUE(range->Holds(*Address::Parse("062.239.237.7")));
  EXPECT_FALSE(range->Holds(*Address::Parse("10.0.0.1")));
  // Ends in the wrong order give no range; they are not swapped.
  EXPECT_FALSE(AddressRange::Parse("1.2.3.4", "1.2.3.3").has_value());
  EXPECT_FALSE(AddressRange::Parse("1.2.3.4", "banana").has_value());
}

TEST(AddressRange, OfAPrefixRunsFromTheBaseToItsLastHostBit) {
  struct Case {
    const char* base;
    int length;
    const char* first;  // empty: no range
    const char* last;
  } cases[] = {
      {"2001:240:10c::", 48, "2001:240:10c::", "2001:240:10c:ffff:ffff:ffff:ffff:ffff"},
      {"2a00:2380::", 25, "2a00:2380::", "2a00:23ff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"::", 0, "::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"2001:db8::1", 128, "2001:db8::1", "2001:db8::1"},
      {"2001:db8::", 129, "", ""},
      {"2001:db8::", -1, "", ""},
      {"192.168.1.77", 24, "192.168.1.77", "192.168.1.255"},
      {"10.0.0.0", 0, "10.0.0.0", "255.255.255.255"},
      {"10.0.0.1", 32, "10.0.0.1", "10.0.0.1"},
      {"10.0.0.0", 33, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + "/" + std::to_string(c.length));
    const auto range = AddressRange::OfPrefix(*Address::Parse(c.base), c.length);
    // An empty first text in the table stands for a length outside the family's bits, such as 33
    // for IPv4 or 129 for IPv6.
    ASSERT_EQ(range.has_value(), *c.first != '\0');
    if (!range) continue;
    EXPECT_EQ(range->first.ToString(), c.first);
    EXPECT_EQ(range->last.ToString(), c.last);
    EXPECT_EQ(range->last.family(), range->first.family());
  }
}

// A range is one prefix when the bits in which its ends differ are an unbroken low run, all 0 in
// the first and all 1 in the last. From db8 to dbf only the low three bits of the second group
// differ, so 32 - 3 gives /29. From db9 to dba the first end already has its lowest bit set, so a
// range of the same size as db8 to db9 is no prefix.
TEST(AddressRange, IsOnePrefixWhenItsEndsDifferOnlyInTheLowBits) {
  const struct {
    const char* first;
    const char* last;
    const char* prefix;  // "" when the range is not one prefix
  } kCases[] = {
      {"192.0.2.0", "192.0.2.255", "192.0.2.0/24"},
      {"192.0.2.7", "192.0.2.7", "192.0.2.7/32"},
      {"0.0.0.0", "255.255.255.255", "0.0.0.0/0"},
      {"10.0.0.0", "10.127.255.255", "10.0.0.0/9"},
      {"192.0.2.0", "192.0.2.254", ""},
      {"192.0.2.1", "192.0.2.255", ""},
      {"192.0.2.0", "192.0.3.127", ""},
      {"10.1.1.200", "10.1.3.10", ""},
      {"2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", "2001:db8::/32"},
      {"2001:db8:1234::", "2001:db8:1234:ffff:ffff:ffff:ffff:ffff", "2001:db8:1234::/48"},
      {"2001:db8::1", "2001:db8::1", "2001:db8::1/128"},
      {"::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "::/0"},
      {"2001:db8::", "2001:db8::7fff", "2001:db8::/113"},
      {"2001:db8::", "2001:db8:0:0:ffff:ffff:ffff:fffe", ""},
      {"2001:db8::1", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", ""},
      {"2001:db8::", "2001:db9:ffff:ffff:ffff:ffff:ffff:ffff", "2001:db8::/31"},
      {"2001:db9::", "2001:dba:ffff:ffff:ffff:ffff:ffff:ffff", ""},
      {"2001:db8::", "2001:dbf:ffff:ffff:ffff:ffff:ffff:ffff", "2001:db8::/29"},
  };
  for (const auto& c : kCases) {
    const auto range = AddressRange::Parse(c.first, c.last);
    ASSERT_TRUE(range.has_value()) << c.first;
    EXPECT_EQ(range->PrefixText(), c.prefix) << c.first << " " << c.last;
    // Text and length must agree on whether there is a prefix, so that a caller may test either
    // one.
    EXPECT_EQ(range->PrefixLength().has_value(), *c.prefix != '\0') << c.first << " " << c.last;
  }
  // Ends of two families make no range, and no prefix.
  const AddressRange mixed{*Address::Parse("0.0.0.0"), *Address::Parse("::ffff:ffff")};
  // The range is built directly, past the checks of Parse. As bare numbers its ends are 0 and
  // 0xffffffff, which would pass for one whole prefix, so the families have to be compared as
  // well.
  EXPECT_FALSE(mixed.PrefixLength().has_value());
  EXPECT_EQ(mixed.PrefixText(), "");
}

TEST(AddressOfText, TakesBlanksAroundAndNothingLongerThanTheBound) {
  EXPECT_EQ(AddressOfText(" \t010.0.0.1\t ")->ToString(), "10.0.0.1");
  // A stray line end around it is space as the blanks are; inside it is not.
  EXPECT_EQ(AddressOfText("\v\r1.2.3.4\r\n\f")->ToString(), "1.2.3.4");
  EXPECT_FALSE(AddressOfText(" \t\r\n ").has_value());
  EXPECT_FALSE(AddressOfText("1.2.3.4\n5").has_value());
  EXPECT_FALSE(AddressOfText("1.2.3.4\x85").has_value());
  EXPECT_FALSE(AddressOfText(std::string(kLongestAddressText, ' ') + "1.2.3.4").has_value());
  EXPECT_TRUE(AddressOfText(std::string(kLongestAddressText - 7, ' ') + "1.2.3.4").has_value());
}

}  // namespace
}  // namespace ardelink
