#include "address/range_notation.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/codepage.h"

namespace ardelink::detail {
namespace {

// Comparing in UTF-8 lets a failed check print readable text.
std::string Utf8(TextView text) { return EncodeUtf8(text); }

struct RangeEndCase {
  const char16_t* network;
  const char16_t* end;
};

TEST(GetRangeEnd, FirstMatchingEndingDecides) {
  const RangeEndCase cases[] = {
      {u"10.0.0.0", u"10.255.255.255"},
      {u"172.16.0.0", u"172.16.255.255"},
      {u"192.168.1.0", u"192.168.1.255"},
      {u"0.0.0.0", u"0.255.255.255"},
      {u"1.2.30.0", u"1.2.30.255"},
      {u"192.168.1.5", u"192.168.1.5"},
      {u"10.255.255.255", u"10.255.255.255"},
      {u"172.16.255.255", u"172.16.255.255"},
      {u"192.168.1.255", u"192.168.1.255"},
      {u"", u""},
      // Fewer or more fields than four.
      {u"1.0.0", u"1.0.255.255"},
      {u"10.0", u"10.255"},
      {u"1.255.255", u"1.255.255.255"},
      {u"1.2.255.255.255", u"1.255.255.255"},
      {u"1.2.3.255.255", u"1.2.255.255"},
      {u"1.2.0.0.0", u"1.255.255.255"},
      // Texts no longer than an ending.
      {u".0.0.0", u".255.255.255"},
      {u".0.0", u".0.255.255"},
      {u"0.0", u"0.255"},
      {u".0", u".255"},
      {u"0", u"0"},
      {u".255", u".255"},
      {u"255", u"255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.network));
    EXPECT_EQ(Utf8(GetRangeEnd(c.network)), Utf8(c.end));
  }
}

// Tells an output that was never written from one that was written, even with an empty text.
constexpr const char16_t* kUnset = u"unset";

struct CidrCase {
  Text cidr;
  bool ok;
  const char16_t* first;  // kUnset: left as it was
  const char16_t* last;
};

void CheckCidr(const CidrCase& c) {
  // Forty characters are enough to know the case; the million-digit texts would flood a failure
  // message.
  SCOPED_TRACE(Utf8(c.cidr.substr(0, 40)));
  Text first = kUnset;
  Text last = kUnset;
  EXPECT_EQ(CidrToRange(c.cidr, first, last), c.ok);
  EXPECT_EQ(Utf8(first), Utf8(c.first));
  EXPECT_EQ(Utf8(last), Utf8(c.last));
}

// Three outcomes are told apart. A field or number that can't be read as valid fails before either
// output is written. A prefix that fits 32 signed bits but lies outside 0-32 fails after the first
// output: 2147483647 leaves `first` written, 2147483648 leaves both unset.
TEST(CidrToRange, ReadsBlocksAndWritesOutputsOnlyAsFarAsItGot) {
  const CidrCase cases[] = {
      {u"202.0.0.0/16", true, u"202.0.0.0", u"202.0.255.255"},
      {u"10.0.0.1/32", true, u"10.0.0.1", u"10.0.0.1"},
      {u"192.168.1.77/24", true, u"192.168.1.77", u"192.168.1.255"},
      {u"200.10.64/19", true, u"200.10.64.0", u"200.10.95.255"},
      {u"010.001.0.0/16", true, u"10.1.0.0", u"10.1.255.255"},
      {u"128.0.0.0/1", true, u"128.0.0.0", u"255.255.255.255"},
      {u"0.0.0.0/8", true, u"0.0.0.0", u"0.255.255.255"},
      {u"10.0.0.0/30", true, u"10.0.0.0", u"10.0.0.3"},
      // Prefix 0, also that of a text without "/": last equals first.
      {u"1.2.3.4/0", true, u"1.2.3.4", u"1.2.3.4"},
      {u"192.168.1.0", true, u"192.168.1.0", u"192.168.1.0"},
      {u"192.168.1.9", true, u"192.168.1.0", u"192.168.1.0"},  // last field never stored
      {u"1.2.3.4.5", true, u"1.2.3.4", u"1.2.3.4"},
      {u"", true, u"0.0.0.0", u"0.0.0.0"},
      // Prefix outside 0-32: the first output is already written.
      {u"1.2.3.4/33", false, u"1.2.3.4", kUnset},
      {u"/33", false, u"0.0.0.0", kUnset},
      {u"1.2.3.4/-1", false, u"1.2.3.4", kUnset},
      {u"1.2.3.4/2147483647", false, u"1.2.3.4", kUnset},
      {u"1.2.3.4/-2147483648", false, u"1.2.3.4", kUnset},
      // Failures while walking: neither output is written.
      {u"1.2.3.4.5/8", false, kUnset, kUnset},
      {u"1.2.3.4.5.6", false, kUnset, kUnset},
      {u"256.1.0.0/16", false, kUnset, kUnset},
      {u"1.2.3.256/16", false, kUnset, kUnset},
      {u"-1.0.0.0/8", false, kUnset, kUnset},
      {u"1.2.3.4/2147483648", false, kUnset, kUnset},
      {u"1.2.3.4/-2147483649", false, kUnset, kUnset},
  };
  for (const auto& c : cases) CheckCidr(c);
}

TEST(CidrToRange, ReadsIPv6BlocksInAnyFormAndWritesCanonicalEnds) {
  const CidrCase cases[] = {
      {u"2001:0240:010c::/48", true, u"2001:240:10c::", u"2001:240:10c:ffff:ffff:ffff:ffff:ffff"},
      {u"2801:10:c000::/48", true, u"2801:10:c000::", u"2801:10:c000:ffff:ffff:ffff:ffff:ffff"},
      {u"2A00:2380::/25", true, u"2a00:2380::", u"2a00:23ff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {u"::/0", true, u"::", u"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {u"2001:db8::1/128", true, u"2001:db8::1", u"2001:db8::1"},
      {u"2001:db8::1", true, u"2001:db8::1", u"2001:db8::1"},  // an address alone
      // The address as written, as for IPv4.
      {u"2001:db8::77/120", true, u"2001:db8::77", u"2001:db8::ff"},
      // A prefix that does not read: the first output is already written.
      {u"2001:db8::/129", false, u"2001:db8::", kUnset},
      {u"2001:db8::/", false, u"2001:db8::", kUnset},
      {u"2001:db8::/4x", false, u"2001:db8::", kUnset},
      {u"2001:db8::/-1", false, u"2001:db8::", kUnset},
      {u"2001:db8::/0048", false, u"2001:db8::", kUnset},
      // An address that does not read: neither output is written.
      {u"2001:db8:::/32", false, kUnset, kUnset},
      {u"2001:db8::%1/32", false, kUnset, kUnset},
      {u"::ffff:192.0.2.0/120", false, kUnset, kUnset},  // an IPv4 address
      {u"2001:db8::/32 ", false, u"2001:db8::", kUnset},
  };
  for (const auto& c : cases) CheckCidr(c);
}

TEST(CidrToRange, ReadsTheNumberAtTheStartOfEachText) {
  // The exponent in "2e1" is ignored, which leaves prefix 2 and the end 63.255.255.255. Halves go
  // to the even neighbour: 29.5 and 30.5 both give 30, and 32.5 still passes as 32, while 32.51
  // becomes 33 and fails.
  const CidrCase cases[] = {
      // Blanks before a number are skipped; anything after it is ignored.
      {u" 10. 20 .30.0/ 24", true, u"10.20.30.0", u"10.20.30.255"},
      {u"1 2.0.0.0/8", true, u"1.0.0.0", u"1.255.255.255"},
      {u"10x.0.0.0/8 (assigned)", true, u"10.0.0.0", u"10.255.255.255"},
      {u"0.0.0.0/2e1", true, u"0.0.0.0", u"63.255.255.255"},
      // No number at all reads as 0.
      {u"a.b.c.d/x", true, u"0.0.0.0", u"0.0.0.0"},
      {u"10.0.0.0/abc", true, u"10.0.0.0", u"10.0.0.0"},
      {u"10.0.0.0/", true, u"10.0.0.0", u"10.0.0.0"},
      {u"10.0.0.0/-", true, u"10.0.0.0", u"10.0.0.0"},
      // Signs.
      {u"+1.0.0.0/+8", true, u"1.0.0.0", u"1.255.255.255"},
      {u"-0.0.0.0/8", true, u"0.0.0.0", u"0.255.255.255"},
      // A fraction rounds to the nearest whole number, halves to even.
      {u"0.0.0.0/1.5", true, u"0.0.0.0", u"63.255.255.255"},
      {u"0.0.0.0/2.5", true, u"0.0.0.0", u"63.255.255.255"},
      {u"0.0.0.0/29.5", true, u"0.0.0.0", u"0.0.0.3"},
      {u"0.0.0.0/30.5", true, u"0.0.0.0", u"0.0.0.3"},
      {u"0.0.0.0/30.4999", true, u"0.0.0.0", u"0.0.0.3"},
      {u"0.0.0.0/29.5001", true, u"0.0.0.0", u"0.0.0.3"},
      {u"0.0.0.0/0.5", true, u"0.0.0.0", u"0.0.0.0"},
      {u"1.0.0.0/.7", true, u"1.0.0.0", u"127.255.255.255"},
      {u"0.0.0.0/32.5", true, u"0.0.0.0", u"0.0.0.0"},
      {u"0.0.0.0/32.51", false, u"0.0.0.0", kUnset},
      {u"0.0.0.0/-0.4", true, u"0.0.0.0", u"0.0.0.0"},
      {u"0.0.0.0/-0.6", false, u"0.0.0.0", kUnset},
  };
  for (const auto& c : cases) CheckCidr(c);
}

TEST(CidrToRange, LongDigitStringsNeitherOverflowNorTakeLong) {
  constexpr std::size_t kDigits = 1'000'000;
  const auto start = std::chrono::steady_clock::now();
  // 24.5 followed by zeros is an exact half and rounds to 24, ending at .255. A single 1 after a
  // million zeros lifts it above the half, to 25 and .127, so the fraction has to be read to its
  // last digit.
  const CidrCase cases[] = {
      {Text(kDigits, u'0') + u"7.0.0.0/8", true, u"7.0.0.0", u"7.255.255.255"},
      {Text(kDigits, u'9') + u".0.0.0/8", false, kUnset, kUnset},
      {u"1.2.3.4/" + Text(kDigits, u'9'), false, kUnset, kUnset},
      {u"1.2.3.4/-" + Text(kDigits, u'9'), false, kUnset, kUnset},
      {u"1.2.3.4/" + Text(kDigits, u'0') + u"24", true, u"1.2.3.4", u"1.2.3.255"},
      {u"0.0.0.0/24.5" + Text(kDigits, u'0'), true, u"0.0.0.0", u"0.0.0.255"},
      {u"0.0.0.0/24.5" + Text(kDigits, u'0') + u"1", true, u"0.0.0.0", u"0.0.0.127"},
  };
  for (const auto& c : cases) CheckCidr(c);
  // A fraction of a second when linear; work that grew with the square of a
  // million digits would take hours. The bound leaves room for a loaded
  // machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(NullToEmpty, PassesTheTextOn) {
  EXPECT_EQ(NullToEmpty(u""), Text());
  EXPECT_EQ(NullToEmpty(u"1.2.3.0"), Text(u"1.2.3.0"));
}

}  // namespace
}  // namespace ardelink::detail
