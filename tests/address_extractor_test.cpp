// Addresses taken from log lines, whole and fed in pieces.

#include "ardelink/address_extractor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ardelink {
namespace {

using ::testing::ElementsAre;
using Addresses = std::vector<std::string>;

// One text and the addresses expected from it, in the order they stand in the text. The same table
// serves the test on whole texts and the one on pieces, and the name labels a failure.
struct Case {
  const char* name;
  std::string text;
  Addresses found;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"nginx combined",
       "203.0.113.7 - - [21/Dec/2026:01:02:03 +0000] \"GET /index.html HTTP/1.1\" 200 612 "
       "\"-\" \"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/120.0.0.0 Safari/537.36\"\n",
       {"203.0.113.7"}},
      {"apache combined with a referrer on an address",
       "198.51.100.23 - frank [10/Oct/2026:13:55:36 -0700] \"GET /apache_pb.gif HTTP/1.0\" 200 "
       "2326 \"http://192.0.2.10:8080/start.html\" \"Wget/1.21.3\"\n",
       {"198.51.100.23", "192.0.2.10"}},
      {"iptables",
       "Dec 21 01:02:03 gw kernel: [12345.678901] DROP IN=eth0 OUT= "
       "MAC=00:11:22:33:44:55:66:77:88:99:aa:bb:08:00 SRC=192.0.2.44 DST=10.0.0.1 LEN=60 "
       "TOS=0x00 PREC=0x00 TTL=52 ID=54321 DF PROTO=TCP SPT=51234 DPT=22 WINDOW=29200\n",
       {"192.0.2.44", "10.0.0.1"}},
      {"next to ports, brackets and commas",
       "1.2.3.4:80 [5.6.7.8] (9.10.11.12) <13.14.15.16> \"17.18.19.20\" "
       "X-Forwarded-For: 21.22.23.24,25.26.27.28",
       {"1.2.3.4", "5.6.7.8", "9.10.11.12", "13.14.15.16", "17.18.19.20", "21.22.23.24",
        "25.26.27.28"}},
      {"ends of sentences and ranges",
       "from 10.1.2.3. Then 10.1.2.4, 10.1.2.5; 10.1.2.6-10.1.2.9 and 10.0.0.0/8 via "
       "http://172.16.0.1/ or ::ffff:192.0.2.128",
       {"10.1.2.3", "10.1.2.4", "10.1.2.5", "10.1.2.6", "10.1.2.9", "10.0.0.0", "172.16.0.1",
        "192.0.2.128"}},
      {"part of longer dotted tokens", "1.2.3.4.5 x.1.2.3.4 1.2.3.4.example.net 1.2.3", {}},
      {"part of alphanumeric tokens", "a1.2.3.4 1.2.3.4a host_1.2.3.4 1.2.3.4_x", {}},
      {"numbers out of range", "256.1.1.1 1.1.1.256 1.2.3.1000 255.255.255.255 0.0.0.0",
       {"255.255.255.255", "0.0.0.0"}},
      {"leading zeros", "01.2.3.4 1.2.3.04 010.000.000.001 1.0.0.1", {"1.0.0.1"}},
      {"versions", "nginx/1.18.0 OpenSSH_8.9p1 v1.2.3.4 Chrome/120.0.0.0 libfoo-1.2.3.4.tar", {}},
      {"dots around", "...1.2.3.4... 5.6..7.8 9.8.7.6..", {"1.2.3.4", "9.8.7.6"}},
      {"Japanese around",
       "接続元203.0.113.9から拒否 「198.51.100.1」",
       {"203.0.113.9", "198.51.100.1"}},
      {"at the very end", "last 192.0.2.255", {"192.0.2.255"}},
  };
  return cases;
}

TEST(AddressExtractor, FindsTheAddressesOfLogLines) {
  for (const Case& c : Cases()) {
    EXPECT_EQ(ExtractAddresses(c.text), c.found) << c.name;
  }
}

// However the text is cut into pieces, the same addresses come out.
TEST(AddressExtractor, PiecesOfAnySizeGiveTheSameAddresses) {
  // The fixed seed gives the same cuts on each run, so a failing round can be repeated.
  std::mt19937 random(16);
  for (const Case& c : Cases()) {
    for (int round = 0; round < 20; ++round) {
      Addresses found;
      // The callback writes to `found` by reference, so `found` is declared first and outlives the
      // extractor.
      AddressExtractor extractor([&](const std::string& a) { found.push_back(a); });
      for (std::size_t at = 0; at < c.text.size();) {
        // Round 0 cuts after each byte, so also inside the multi-byte Japanese characters. Later
        // rounds take 1 to 7 bytes. `at` may end past the text: substr shortens the last piece,
        // and the loop stops there.
        const std::size_t size = round == 0 ? 1 : 1 + random() % 7;
        extractor.Feed(std::string_view(c.text).substr(at, size));
        at += size;
      }
      extractor.Finish();
      EXPECT_EQ(found, c.found) << c.name << ", round " << round;
    }
  }
}

TEST(AddressExtractor, AHugeLineKeepsNoMoreThanAnAddress) {
  Addresses found;
  AddressExtractor extractor([&](const std::string& a) { found.push_back(a); });
  // One token of eight times 1,048,576 nines, each run closed by a dot, with no separator inside.
  // It must yield nothing, and must not disturb the addresses on either side.
  const std::string digits_and_dots(1 << 20, '9');
  extractor.Feed("7.7.7.7 ");
  for (int i = 0; i < 8; ++i) extractor.Feed(digits_and_dots + ".");
  extractor.Feed(" 8.8.8.8\n9.9.9.9");
  extractor.Finish();
  EXPECT_THAT(found, ElementsAre("7.7.7.7", "8.8.8.8", "9.9.9.9"));
}

TEST(AddressExtractor, FinishEndsOneTextSoTheNextStartsAfresh) {
  Addresses found;
  AddressExtractor extractor([&](const std::string& a) { found.push_back(a); });
  extractor.Feed("Chrome/");
  extractor.Finish();
  extractor.Feed("1.2.3.4");
  extractor.Finish();
  EXPECT_THAT(found, ElementsAre("1.2.3.4"));
}

}  // namespace
}  // namespace ardelink
