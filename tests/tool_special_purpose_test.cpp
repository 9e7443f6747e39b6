// The tool answers special-purpose addresses itself: shown with their block,
// exit 0, nothing sent or kept; --ask-special sends them.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/tool_fixture.h"

namespace ardelink::testing {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

// A firewall's log: internal and documentation addresses around one that a
// registry holds.
constexpr std::string_view kFirewallLog =
    "Dec 31 00:12:01 fw kernel: DROP IN=eth0 OUT= SRC=10.0.0.5 DST=192.168.1.10 LEN=60 "
    "PROTO=TCP SPT=51234 DPT=22\n"
    "Dec 31 00:12:02 fw kernel: NAT SRC=100.64.0.7 DST=192.41.192.1 via 169.254.1.1 "
    "multicast 224.0.0.251 v6 SRC=fe80::1 DST=ff02::fb doc 192.0.2.1 2001:db8::1\n";

TEST_F(ToolTest, SpecialPurposeAddressesAreShownWithTheirBlockAndNeverSent) {
  const ChildResult result = RunWithoutAskSpecial(
      {"--no-cache", "-f", "json", "10.0.0.5", "127.0.0.1", "fc00::1", "2001:db8::1"});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  const auto lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 4U) << result.standard_output;
  const struct {
    const char* name;
    const char* start;
    const char* end;
    const char* prefix;
    int family;
  } expected[] = {
      {"Private-Use", "10.0.0.0", "10.255.255.255", "10.0.0.0/8", 4},
      {"Loopback", "127.0.0.0", "127.255.255.255", "127.0.0.0/8", 4},
      {"Unique-Local", "fc00::", "fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "fc00::/7", 6},
      {"Documentation", "2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", "2001:db8::/32",
       6},
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const Json record = Json::parse(lines[i]);
    EXPECT_EQ(record["status"], "Special-Purpose");
    EXPECT_EQ(record["organization"], expected[i].name);
    EXPECT_EQ(record["organization_en"], expected[i].name);
    EXPECT_EQ(record["range_start"], expected[i].start);
    EXPECT_EQ(record["range_end"], expected[i].end);
    EXPECT_EQ(record["prefix"], expected[i].prefix);
    EXPECT_EQ(record["family"], expected[i].family);
    EXPECT_EQ(record["country"], "");
    EXPECT_EQ(record["country_code"], "");
    EXPECT_EQ(record["whois_server"], "");
    EXPECT_EQ(record["cached"], false);
  }
  EXPECT_EQ(ConnectionsSeen(), 0U);

  // Text: the block as the range, and no line for a country or server.
  const ChildResult text = RunWithoutAskSpecial({"192.168.1.10", "192.41.192.1"});
  EXPECT_EQ(text.exit_status, 0) << text.standard_error;
  EXPECT_THAT(text.standard_output, HasSubstr("Address:       192.168.1.10\n"
                                              "Status:        Special-Purpose\n"
                                              "Organization:  Private-Use\n"
                                              "IP range:      192.168.0.0 \uFF5E 192.168.255.255\n"
                                              "Country:\n"
                                              "WHOIS server:\n"
                                              "Cached:        no\n"));
  EXPECT_EQ(jpnic().Queries(), std::vector<std::string>{"192.41.192.1"});

  // Not kept: the same address in a later run is answered again, not cached.
  const ChildResult again = RunWithoutAskSpecial({"-f", "tsv", "192.168.1.10"});
  EXPECT_THAT(again.standard_output, HasSubstr("\tSpecial-Purpose\tPrivate-Use\t"));
  EXPECT_THAT(again.standard_output, HasSubstr("\tfalse\t"));
}

TEST_F(ToolTest, AskSpecialSendsThemToTheRegistries) {
  const ChildResult result = Run({"--no-cache", "10.0.0.5"});
  EXPECT_EQ(result.exit_status, 1) << result.standard_error;
  EXPECT_THAT(result.standard_output, HasSubstr("Status:        NotFound\n"));
  EXPECT_EQ(jpnic().Queries(), std::vector<std::string>{"10.0.0.5"});
  ExpectEachTurnConnectedOnce();
}

TEST_F(ToolTest, ExtractOverAFirewallLogSendsNoSpecialAddress) {
  ChildRun piped;
  piped.standard_input = std::string(kFirewallLog);
  const ChildResult result = RunWithoutAskSpecial({"--no-cache", "--extract", "-f", "tsv"}, piped);
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  // One query, for the one address a registry holds; JPNIC answers it.
  EXPECT_EQ(jpnic().Queries(), std::vector<std::string>{"192.41.192.1"});
  EXPECT_EQ(ConnectionsSeen(), 1U);
  const auto lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 11U) << result.standard_output;  // the header and ten addresses
  EXPECT_EQ(Count(result.standard_output, "\tSpecial-Purpose\t"), 9U);
  EXPECT_THAT(result.standard_output, HasSubstr("100.64.0.7\tSpecial-Purpose\tShared Address Space\t"));
  EXPECT_THAT(result.standard_output, HasSubstr("ff02::fb\tSpecial-Purpose\tMulticast\t"));
  EXPECT_THAT(result.standard_output, HasSubstr("192.41.192.1\tOK\t"));
}

}  // namespace
}  // namespace ardelink::testing
