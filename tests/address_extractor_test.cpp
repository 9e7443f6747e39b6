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

// One row of the tables: a text and the complete list of what must come out of it. An empty list
// says that nothing in the text may be taken for an address.
struct Case {
  const char* name;
  std::string text;
  Addresses found;
};

// Rows for single rules of what may stand beside an address. A new row is picked up by both the
// whole-text test and the piecewise one.
const std::vector<Case>& Cases() {
  // Built on the first call and kept until the program ends, so the references and pointers the
  // tests take stay valid.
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
      {"IPv6 in brackets, bare and before punctuation",
       "[2001:db8::1]:443 http://[2001:db8::2]/x 2001:db8::/32 from 2001:db8::3: closed, (2001:db8::4), "
       "<2001:db8::5>; \"2001:db8::6\" 2001:db8::7. 2001:db8::8,2001:db8::9",
       {"2001:db8::1", "2001:db8::2", "2001:db8::", "2001:db8::3", "2001:db8::4", "2001:db8::5",
        "2001:db8::6",
        "2001:db8::7", "2001:db8::8", "2001:db8::9"}},
      {"IPv6 of any form and case, reported canonically",
       "2001:DB8::A 2001:0db8:0000:0000:0000:0000:0000:000a 2001:db8:0:0:1:0:0:1 ::1 "
       "2001:db8::",
       {"2001:db8::a", "2001:db8::a", "2001:db8::1:0:0:1", "::1", "2001:db8::"}},
      {"IPv6 with a dotted tail",
       "64:ff9b::192.0.2.33 ::ffff:198.51.100.7 ::FFFF:203.0.113.1 ::ffff:010.0.0.1 "
       "2001:db8::1.2.3",
       {"64:ff9b::c000:221", "198.51.100.7", "203.0.113.1"}},
      {"an IPv4 address beside or inside IPv6",
       "1.2.3.4:80 2001:db8::5.6.7.8 9.9.9.9:10.10.10.10 ab:1.2.3.4",
       {"1.2.3.4", "2001:db8::506:708", "9.9.9.9", "10.10.10.10", "1.2.3.4"}},
      {"a label before IPv6", "client:2001:db8::1 src_ip:2001:db8::2 x2001:db8::3 T01:02:03",
       {"2001:db8::1", "2001:db8::2"}},
      {"a zone ends IPv6", "fe80::1%eth0 fe80::2%25en0", {"fe80::1", "fe80::2"}},
      {"only looks like IPv6",
       "12:34:56 01:02:03.456 00:1a:2b:3c:4d:5e 00-1a-2b-3c-4d-5e 00:11:22:33:44:55:66:77 :: "
       "std::string Foo::bar dead::beef deadbeefcafe0123456789abcdef0123 :::1 1:2:3:4:5:6:7:8:9 "
       "2001:db8::1::2 2001:db8::12345",
       {}},
      {"IPv6 part of longer tokens",
       "2001:db8::1x 2001:db8::1.example.net host_2001:db8::1 2001:db8::1_x "
       "0000:0000:0000:0000:0000:0000:0000:0000:1",
       {}},
      {"IPv6 with Japanese around", "接続元2001:db8::5から拒否「2001:db8::6」",
       {"2001:db8::5", "2001:db8::6"}},
      {"IPv6 at the very end", "last 2001:db8::ff", {"2001:db8::ff"}},
  };
  return cases;
}

// What each kind of log line gives.
const std::vector<Case>& LogLines() {
  // Each line mixes addresses with look-alikes such as times, process numbers and fingerprints.
  // The MAC field of the ip6tables row has 14 groups of hex digits, more than the 8 an IPv6
  // address can have, and must give nothing.
  static const std::vector<Case> lines = {
      {"web server access log, IPv6 client",
       "2001:db8:85a3::8a2e:370:7334 - - [21/Dec/2026:01:02:03 +0000] \"GET /?next=[::1] "
       "HTTP/1.1\" 200 612 \"-\" \"curl/8.5.0\"\n",
       {"2001:db8:85a3::8a2e:370:7334", "::1"}},
      {"sshd",
       "Dec 21 01:02:03 host sshd[4242]: Accepted publickey for x from 2001:db8::1 port 22 ssh2: "
       "ED25519 SHA256:AbCdEf0123456789aBcDeF0123456789\n",
       {"2001:db8::1"}},
      {"ip6tables",
       "Dec 21 01:02:03 gw kernel: [ 1234.567890] DROP IN=eth0 OUT= "
       "MAC=00:11:22:33:44:55:66:77:88:99:aa:bb:86:dd "
       "SRC=2001:0db8:0000:0000:0000:0000:0000:0001 DST=2001:0DB8:0000:0000:0000:0000:0000:0002 "
       "LEN=80 TC=0 HOPLIMIT=64 FLOWLBL=0 PROTO=TCP SPT=51234 DPT=22 WINDOW=64800\n",
       {"2001:db8::1", "2001:db8::2"}},
      {"postfix",
       "Dec 21 01:02:03 mx postfix/smtpd[999]: 3F2A81C0042: "
       "client=mail.example.net[2001:db8:1::25]\n"
       "Dec 21 01:02:04 mx postfix/smtpd[999]: disconnect from unknown[2001:db8:1::26] ehlo=1\n",
       {"2001:db8:1::25", "2001:db8:1::26"}},
      {"nginx error log",
       "2026/12/21 01:02:03 [error] 812#812: *1 connect() failed (111: Connection refused) "
       "while connecting to upstream, client: 2001:db8::7, server: example.org, request: \"GET / "
       "HTTP/1.1\", upstream: \"http://[::1]:8080/\", host: \"[2001:db8::8]\"\n",
       {"2001:db8::7", "::1", "2001:db8::8"}},
      {"Apache error log, IPv4-mapped client",
       "[Mon Dec 21 01:02:03.123456 2026] [core:error] [pid 4242:tid 140] "
       "[client [::ffff:192.0.2.1]:50312] AH00126: Invalid URI in request GET /../ HTTP/1.1\n",
       {"192.0.2.1"}},
      {"Apache access log, both families",
       "::ffff:198.51.100.23 - - [10/Oct/2026:13:55:36 -0700] \"GET / HTTP/1.0\" 200 2326 "
       "\"http://[2001:db8::10]:8080/start.html\" \"Wget/1.21.3\"\n",
       {"198.51.100.23", "2001:db8::10"}},
      {"dovecot",
       "Dec 21 01:02:03 mail dovecot: imap-login: Login: user=<x>, method=PLAIN, "
       "rip=2001:db8::9, lip=2001:db8::1, mpid=12, TLS\n",
       {"2001:db8::9", "2001:db8::1"}},
  };
  return lines;
}

TEST(AddressExtractor, FindsTheAddressesOfLogLines) {
  // Pointers spare a copy of the tables. Both functions must return the same type, or the braced
  // list has no single element type.
  for (const auto* table : {&Cases(), &LogLines()}) {
    for (const Case& c : *table) {
      // Comparing the vectors checks order and number too, so an extra, missing or repeated
      // address fails the row.
      EXPECT_EQ(ExtractAddresses(c.text), c.found) << c.name;
    }
  }
}

// However the text is cut into pieces, the same addresses come out.
TEST(AddressExtractor, PiecesOfAnySizeGiveTheSameAddresses) {
  // With a fixed seed the engine gives the same numbers on every run, so a failure reported by
  // name and round comes back with the same cuts.
  std::mt19937 random(16);
  // A copy, because appending to the shared table would change it for the other tests.
  std::vector<Case> cases = Cases();
  cases.insert(cases.end(), LogLines().begin(), LogLines().end());
  for (const Case& c : cases) {
    for (int round = 0; round < 20; ++round) {
      Addresses found;
      // The callback writes to found by reference, so found is declared first and outlives the
      // extractor.
      AddressExtractor extractor([&](const std::string& a) { found.push_back(a); });
      // The step is taken in the body, since each piece has its own size.
      for (std::size_t at = 0; at < c.text.size();) {
        // Round 0 feeds single bytes and so cuts at every place, even inside a multibyte Japanese
        // character. Later rounds take 1 to 7 bytes, as the remainder is 0 to 6.
        const std::size_t size = round == 0 ? 1 : 1 + random() % 7;
        // The last piece may be shorter than size, because substr stops at the end of the text:
        // with 10 bytes, at 8 and size 7 it holds 2 bytes, and at becomes 15, which ends the loop.
        extractor.Feed(std::string_view(c.text).substr(at, size));
        at += size;
      }
      extractor.Finish();
      EXPECT_EQ(found, c.found) << c.name << ", round " << round;
    }
  }
}

// Two endless tokens, made only of characters that addresses use, stand between real addresses.
// Neither may give an address or spoil the ones around it.
TEST(AddressExtractor, AHugeLineKeepsNoMoreThanAnAddress) {
  Addresses found;
  AddressExtractor extractor([&](const std::string& a) { found.push_back(a); });
  const std::string digits_and_dots(1 << 20, '9');
  extractor.Feed("7.7.7.7 ");
  // No blank comes between the pieces, so the eight of them form one token of a little over 8 MiB.
  for (int i = 0; i < 8; ++i) extractor.Feed(digits_and_dots + ".");
  extractor.Feed(" 8.8.8.8\n9.9.9.9 ");
  const std::string hex_and_colons(1 << 20, 'a');
  // The same for IPv6: "a" is a hex digit, so the token goes on through all eight pieces.
  for (int i = 0; i < 8; ++i) extractor.Feed(hex_and_colons + "::");
  extractor.Feed(" 2001:db8::8");
  extractor.Finish();
  EXPECT_THAT(found, ElementsAre("7.7.7.7", "8.8.8.8", "9.9.9.9", "2001:db8::8"));
}

// The extractor can be used again after Finish, with the same callback and nothing remembered of
// the text before.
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
