// The ranges a user writes for ardelink cache --range and AnswerCache.list.

#include "host/range_text.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace ardelink::tool {
namespace {

// Folds both outcomes into one string, so a row can expect "none" as easily as a range. A single
// address shows twice, as first and last, and ToString's short spelling is part of what is
// compared.
std::string Shown(std::string_view text) {
  const auto range = ReadRangeText(text);
  if (!range) return "none";
  return range->first.ToString() + "-" + range->last.ToString();
}

TEST(RangeText, ReadsAnAddressAPairOrABlock) {
  // A prefix length is bounded by its family: 33 fits IPv6 but not IPv4. 2001:db8:1:2::/33 keeps
  // two groups and the third's top bit, 0 in 0001, so that group runs from 0 to 7fff.
  const struct {
    const char* text;
    const char* range;
  } cases[] = {
      {"192.41.192.1", "192.41.192.1-192.41.192.1"},
      {"10.0.0.0-10.0.3.255", "10.0.0.0-10.0.3.255"},
      {" 10.0.0.0 - 10.0.3.255 ", "10.0.0.0-10.0.3.255"},
      {"10.0.0.0/8", "10.0.0.0-10.255.255.255"},
      {"10.1.2.3/8", "10.0.0.0-10.255.255.255"},  // the block that holds it
      {"0.0.0.0/0", "0.0.0.0-255.255.255.255"},
      {"192.0.2.7/32", "192.0.2.7-192.0.2.7"},
      {"2001:db8::5", "2001:db8::5-2001:db8::5"},
      {"2001:db8:1:2::/33", "2001:db8::-2001:db8:7fff:ffff:ffff:ffff:ffff:ffff"},
      {"10.0.0.0/33", "none"},
      {"10.0.0.0/-1", "none"},
      {"10.0.0.0/", "none"},
      {"10.0.0.0/8x", "none"},
      {"10.0.3.255-10.0.0.0", "none"},  // backwards
      {"10.0.0.0-2001:db8::", "none"},  // two families
      {"", "none"},
      {"example.net", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(c.text), c.range) << c.text;
}

}  // namespace
}  // namespace ardelink::tool
