// The command-line tool end to end, addresses from the command line and standard input, and the bounds on what is read: the built binary
// runs as a child process against eight loopback WHOIS servers that this
// test starts.

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/tool_fixture.h"

namespace ardelink::testing {
namespace {

using std::chrono::milliseconds;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST_F(ToolTest, JobsKeepInputOrder) {
  // Each address gets its own network, and the replies take different
  // times, so that lookups finish out of order.
  const std::string reply = ReadTestData(kJapaneseReplyFile);
  jpnic().SetHandler([reply](std::string_view query) {
    const std::string address(query);
    const std::string octet = address.substr(5, address.rfind('.') - 5);  // "10.0.<k>.1"
    std::string own = reply;
    own.replace(own.find("192.41.192.0/24"), 15, "10.0." + octet + ".0/24");
    const int k = std::atoi(octet.c_str());
    return Reply::Chunked(own, {16}, milliseconds((k * 7 % 5) * 15));
  });
  std::vector<std::string> arguments{"-j", "8", "-f", "tsv"};
  for (int k = 0; k < 50; ++k) arguments.push_back("10.0." + std::to_string(k) + ".1");

  const ChildResult result = Run(arguments);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 51U);
  for (int k = 0; k < 50; ++k) {
    const std::string net = "10.0." + std::to_string(k);
    EXPECT_THAT(lines[k + 1], StartsWith(net + ".1\tOK\t" + std::string(kOrgJapanese) + "\t" +
                                         net + ".0 ～ " + net + ".255\t"))
        << "row " << k + 1;
  }
  EXPECT_EQ(jpnic().ConnectionCount(), 50U);
}

TEST_F(ToolTest, StandardInputIsReadLineByLine) {
  ChildRun run;
  // CR LF and LF line ends, blank lines, a last line without a line end,
  // and blanks around an address, which neither the TSV address column
  // nor the query keeps; JSON keeps the address as given.
  run.standard_input = "192.41.192.1\r\n\n \t \n10.1.2.3\n 192.41.192.1\n192.41.192.1";
  const ChildResult result = Run({"-f", "tsv"}, run);
  EXPECT_EQ(result.exit_status, 1);
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 5U);
  EXPECT_THAT(lines[1], StartsWith("192.41.192.1\tOK\t"));
  EXPECT_THAT(lines[2], StartsWith("10.1.2.3\tNotFound\t"));
  EXPECT_THAT(lines[3], StartsWith("192.41.192.1\tOK\t"));
  EXPECT_THAT(lines[4], StartsWith("192.41.192.1\tOK\t"));
  // An address seen before in the run is not asked again.
  EXPECT_EQ(jpnic().Queries(), (std::vector<std::string>{"192.41.192.1", "10.1.2.3"}));
  run.standard_input = " 192.41.192.1\t\n";
  const auto json = nlohmann::json::parse(Run({"-f", "json"}, run).standard_output);
  EXPECT_EQ(json["address"], " 192.41.192.1\t");
  EXPECT_EQ(json["query"], "192.41.192.1");
}

TEST_F(ToolTest, EmptyStandardInputGivesOnlyTheHeader) {
  const ChildResult result = Run({"-f", "tsv"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_output,
            "address\tstatus\torganization\tip_range\tcountry\twhois_server\tcached\t"
            "answered_at\trange_start\trange_end\tcountry_code\torganization_en\tprefix\tfamily\tskipped\t"
            "abuse_email\torigin_as\tas_name\ttransport\n");
  EXPECT_EQ(jpnic().ConnectionCount(), 0U);
}

// On a terminal the tool says once what it waits for, then reads what is
// typed; from a pipe, a file or with addresses given it says nothing.
TEST_F(ToolTest, AWaitOnATerminalIsAnnouncedOnce) {
  ChildRun typed;
  typed.standard_input_is_terminal = true;
  typed.standard_input = "192.41.192.1\n";
  const ChildResult result = Run({"-f", "tsv"}, typed);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error,
            "ardelink: reading addresses from standard input, one a line (end with Ctrl-D; "
            "ardelink --help for help)\n");
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_THAT(lines[1], StartsWith("192.41.192.1\tOK\t"));

  typed.standard_input = "Dec 31 sshd[812]: Failed password from 192.41.192.1 port 22\n";
  const ChildResult text = Run({"-f", "tsv", "--extract"}, typed);
  EXPECT_EQ(text.standard_error,
            "ardelink: reading text from standard input (end with Ctrl-D; ardelink --help for "
            "help)\n");
  EXPECT_THAT(text.standard_output, HasSubstr("\n192.41.192.1\tOK\t"));

  ChildRun given = typed;
  given.standard_input = "";
  EXPECT_EQ(Run({"-f", "tsv", "192.41.192.1"}, given).standard_error, "");
  ChildRun piped;
  piped.standard_input = "192.41.192.1\n";
  EXPECT_EQ(Run({"-f", "tsv"}, piped).standard_error, "");
}

struct AddressCase {
  const char* name;
  std::string address;
  const char* sent;  // what JPNIC receives; nullptr: nothing at all
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class ToolAddressTest : public ToolTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(ToolAddressTest, OnlyAnAddressIsSentInItsCanonicalForm) {
  const ChildResult result = Run({"-f", "tsv", GetParam().address});
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 2U);
  if (GetParam().sent == nullptr) {
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_THAT(lines[1], HasSubstr("\tInvalid Address\t\t\t\t"));
    for (std::size_t i = 0; i < kRegistries.size(); ++i) {
      EXPECT_EQ(server(i).ConnectionCount(), 0U) << kRegistries[i];
    }
  } else {
    EXPECT_EQ(jpnic().Queries(), std::vector<std::string>{GetParam().sent});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolAddressTest,
    ::testing::Values(
        AddressCase{"SmuggledQuery", "192.41.192.1\r\nhelp", nullptr},
        AddressCase{"SmuggledOption", "1.2.3.4\r\n-i mnt-by EVIL", nullptr},
        AddressCase{"NumberTooLarge", "999.1.1.1", nullptr},
        AddressCase{"HostName", "example.com", nullptr},
        AddressCase{"Ipv6ZoneId", "fe80::1%eth0", nullptr},
        AddressCase{"Ipv6Prefix", "2001:db8::/32", nullptr},
        AddressCase{"Block", "10.1.2.3/24", nullptr},
        AddressCase{"ThreeNumbers", "10.1.2", nullptr},
        AddressCase{"FiveNumbers", "10.1.2.3.4", nullptr},
        AddressCase{"EmptyNumber", "10..2.3", nullptr},
        AddressCase{"Sign", "+10.1.2.3", nullptr},
        AddressCase{"Empty", "", nullptr},
        AddressCase{"Blanks", " \t ", nullptr},
        AddressCase{"TooLong", "192.41.192.1" + std::string(5000, ' '), nullptr},
        AddressCase{"BlanksAround", " \t192.41.192.1 ", "192.41.192.1"},
        AddressCase{"Highest", "255.255.255.255", "255.255.255.255"},
        AddressCase{"ZeroPadded", "192.041.192.001", "192.41.192.1"},
        AddressCase{"Ipv6", "2001:0DB8:0:0::1", "2001:db8::1"},
        AddressCase{"Ipv4Mapped", "::ffff:192.41.192.1", "192.41.192.1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolTest, AHundredMegabyteLineIsNeitherKeptNorSent) {
  // From a file, so that this process stays small: the child's peak counts
  // what it was forked from.
  TemporaryFolder folder;
  const std::filesystem::path input = folder.path() / "input";
  {
    std::ofstream out(input, std::ios::binary);
    const std::string block(1'000'000, '1');
    for (int i = 0; i < 100; ++i) out << block;
    out << "\n192.41.192.1\n";
  }
  ChildRun run;
  run.standard_input_file = input.string();
  run.time_limit = std::chrono::seconds(60);
  const ChildResult result = Run({"-f", "tsv"}, run);
  EXPECT_EQ(result.exit_status, 2);
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[1].find('\t'), 4097U);
  EXPECT_THAT(lines[1].substr(4097), StartsWith("\tInvalid Address\t\t\t\t\tfalse\t"));
  EXPECT_THAT(lines[2], StartsWith("192.41.192.1\tOK\t"));
  EXPECT_EQ(jpnic().Queries(), std::vector<std::string>{"192.41.192.1"});
  // Far below the line itself, sanitizers and all.
  EXPECT_LT(result.max_resident_kib, 80 * 1024);
}

// An answer of 16 MiB of line ends, inside the answer bound: every line
// costs a 4-byte end offset and its transcript entry a few bytes, so the
// peak stays a small multiple of the answer (release build: about 135 MB,
// where it was 413 MB).
TEST_F(ToolTest, AnAnswerOfLineEndsStaysWithinItsMemory) {
  jpnic().AlwaysReply(Reply::Send(std::string(std::size_t{16} << 20, '\n')));
  ChildRun run;
  // Sixteen million lines under the sanitizers on a small, busy machine.
  run.time_limit = std::chrono::seconds(240);
  const ChildResult result = Run({"-f", "tsv", "192.41.192.1"}, run);
  EXPECT_EQ(result.standard_error, "");
  ASSERT_EQ(SplitLines(result.standard_output).size(), 2U);
  RecordProperty("max_resident_kib", std::to_string(result.max_resident_kib));
  // Sanitizers add their share; the bar of a release build is 160 MB.
  EXPECT_LT(result.max_resident_kib, 300 * 1024);
}

}  // namespace
}  // namespace ardelink::testing
