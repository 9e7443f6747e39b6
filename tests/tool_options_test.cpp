// The command-line tool end to end, the command line: usage errors, help, version and the forms of an option: the built binary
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

// Checks how the tool reads its command line by comparing exit status, standard output and
// standard error of the built binary. A table of bad command lines has to end with status 64, a
// single line of error text and no connection to JPNIC. Further tests cover an option standing
// where a value belongs, the help and version texts, the limits of --timeout and the equivalent
// ways to write an option. The last two use an address the tool itself refuses, so that status 2
// shows the options were accepted without any lookup.
struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* problem;  // what the message must name
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class ToolUsageTest : public ToolTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ToolUsageTest, IsRefusedWithOneLine) {
  std::vector<std::string> arguments = GetParam().arguments;
  // A valid address leaves the option as the only thing to complain about. In JobsMissing it
  // becomes the value of --jobs, which is why that case looks for no more than the option's name.
  arguments.push_back("192.41.192.1");
  const ChildResult result = Run(arguments);
  EXPECT_EQ(result.exit_status, 64);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_THAT(result.standard_error, StartsWith("ardelink: "));
  EXPECT_THAT(result.standard_error, HasSubstr(GetParam().problem));
  // One line end in all, and it is the last character: the message is a single complete line, even
  // when the argument holds control characters.
  EXPECT_EQ(Count(result.standard_error, "\n"), 1U);
  EXPECT_EQ(result.standard_error.back(), '\n');
  EXPECT_EQ(jpnic().ConnectionCount(), 0U);
}

// Values with a minus sign are written with "=", so that the sign belongs to the value. 0.0999 and
// 600.0000001 would pass if they were rounded to milliseconds before the range check. In "-a-l"
// the letter after -a is itself a dash, hence the unknown option '--'. The escape and bell
// characters have to come out as visible text, so they cannot act on a terminal.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolUsageTest,
    ::testing::Values(
        UsageCase{"UnknownLongOption", {"--colour"}, "unknown option '--colour'"},
        UsageCase{"UnknownShortOption", {"-z"}, "unknown option '-z'"},
        UsageCase{"JobsNotANumber", {"--jobs", "many"}, "bad --jobs value 'many'"},
        UsageCase{"JobsZero", {"-j", "0"}, "bad --jobs value '0'"},
        UsageCase{"JobsNegative", {"--jobs=-3"}, "bad --jobs value '-3'"},
        UsageCase{"JobsTooMany", {"-j", "100000"}, "bad --jobs value '100000'"},
        UsageCase{"JobsMissing", {"--jobs"}, "--jobs"},
        UsageCase{"UnknownRegistry", {"--server", "afrnic=127.0.0.1"},
                  "unknown registry name 'afrnic'"},
        UsageCase{"ServerWithoutEquals", {"--server", "jpnic"}, "malformed --server 'jpnic'"},
        UsageCase{"ServerWithoutHost", {"--server", "ripe=:43"}, "malformed --server 'ripe=:43'"},
        UsageCase{"ServerWithBadPort", {"--server", "arin=127.0.0.1:http"},
                  "malformed --server 'arin=127.0.0.1:http'"},
        UsageCase{"ServerWithPortZero", {"--server", "arin=127.0.0.1:0"},
                  "malformed --server"},
        UsageCase{"ServerWithPortTooHigh", {"--server", "arin=127.0.0.1:65536"},
                  "malformed --server"},
        UsageCase{"UnknownFormat", {"-f", "xml"}, "bad --format value 'xml'"},
        UsageCase{"ControlsInTheArgument", {"--\x1b]0;x\x07"},
                  "unknown option '--\\x1b]0;x\\a'"},
        UsageCase{"TimeoutTooShort", {"--timeout", "0.09"}, "bad --timeout value '0.09'"},
        UsageCase{"TimeoutTooLong", {"--timeout", "600.5"}, "bad --timeout value '600.5'"},
        UsageCase{"TimeoutJustBelowTheShortest", {"--timeout", "0.0999"},
                  "bad --timeout value '0.0999'"},
        UsageCase{"TimeoutJustPastTheLongest", {"--timeout", "600.0000001"},
                  "bad --timeout value '600.0000001'"},
        UsageCase{"TimeoutWithoutFraction", {"--timeout", "1."}, "bad --timeout value '1.'"},
        UsageCase{"TimeoutWithoutWholePart", {"--timeout", ".5"}, "bad --timeout value '.5'"},
        UsageCase{"TimeoutZero", {"--timeout", "0"}, "bad --timeout value '0'"},
        UsageCase{"TimeoutNotANumber", {"--timeout", "1e1"}, "bad --timeout value '1e1'"},
        UsageCase{"TimeoutNegative", {"--timeout=-1"}, "bad --timeout value '-1'"},
        UsageCase{"AttemptsZero", {"--attempts", "0"}, "bad --attempts value '0'"},
        UsageCase{"AttemptsTooMany", {"--attempts", "11"}, "bad --attempts value '11'"},
        UsageCase{"AttemptsNotANumber", {"--attempts", "2.5"}, "bad --attempts value '2.5'"},
        UsageCase{"AbbreviatedLongOption", {"--no-c"}, "unknown option '--no-c'"},
        UsageCase{"FlagWithAValue", {"--english=yes"}, "option --english takes no value"},
        UsageCase{"ValueGivenTwice", {"-f", "json", "--format=tsv"},
                  "option --format is given more than once"},
        UsageCase{"UnknownInACluster", {"-a-l"}, "unknown option '--' in '-a-l'"},
        UsageCase{"ThreeDashes", {"---x"}, "unknown option '---x'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolTest, AnOptionAsTheValueOfAnotherIsAUsageError) {
  // In each list the first entry wants a value and the second is an option in its place, in long
  // and short form and with a value attached, as in "-j4".
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--feed", "--server", "jpnic=127.0.0.1:4300"},
                                             {"--feed", "-l"},
                                             {"-f", "--jobs"},
                                             {"--jobs", "--format=tsv"},
                                             {"--server", "-j4"}}) {
    ChildRun run;
    run.arguments = arguments;
    run.arguments.push_back("192.41.192.1");
    // No --server of the test: a lookup here would ask the real registries.
    const ChildResult result = RunChild(std::string(kToolPath), run);
    EXPECT_EQ(result.exit_status, 64) << arguments[0] << " " << arguments[1];
    // Both options are named as they were typed: "-f" stays "-f" here, whereas a bad value for it
    // is reported under --format.
    EXPECT_THAT(result.standard_error, StartsWith("ardelink: option " + arguments[0] +
                                                  " wants a value, not the option '" +
                                                  arguments[1] + "'"));
    EXPECT_EQ(Count(result.standard_error, "\n"), 1U);
    EXPECT_EQ(result.standard_output, "");
  }
  // Written with "=", the value is that text.
  const ChildResult result = Run({"--feed=--logs", "-l", "-f", "json", "192.41.192.1"});
  EXPECT_EQ(result.exit_status, 0);
  // The value shows up in the transcript twice in a row, so it was used as the feed text although
  // it looks like an option.
  EXPECT_THAT(nlohmann::json::parse(result.standard_output)["whois_logs"].get<std::string>(),
              HasSubstr("--logs--logs"));
}

TEST_F(ToolTest, HelpAndVersionGoToStandardOutput) {
  ChildRun run;
  run.arguments = {"--help"};
  // Started without the fixture's server options, because neither --help nor --version is meant to
  // look anything up.
  const ChildResult help = RunChild(std::string(kToolPath), run);
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_THAT(help.standard_output, HasSubstr("Usage: ardelink"));
  EXPECT_THAT(help.standard_output, HasSubstr("--server NAME=HOST[:PORT]"));
  EXPECT_THAT(help.standard_output,
              HasSubstr("Registry names for --server: jpnic, krnic, apnic, arin, afrinic, ripe"));
  EXPECT_THAT(help.standard_output, HasSubstr("\nardelink serve [OPTION]...: "));
  EXPECT_EQ(help.standard_error, "");

  run.arguments = {"--version"};
  const ChildResult version = RunChild(std::string(kToolPath), run);
  EXPECT_EQ(version.exit_status, 0);
  // regex_match has to cover the whole output, so a second line or any text around the three
  // numbers fails.
  EXPECT_TRUE(std::regex_match(version.standard_output,
                               std::regex("ardelink [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.standard_output;
}

// The whole --help text, byte for byte: the option parser's set-up may change
// for speed, the text may not (tests/data/tool-help.txt).
TEST_F(ToolTest, HelpTextIsExactlyTheKeptOne) {
  const std::string expected =
      ReadFile(std::filesystem::path(ARDELINK_TEST_DATA_DIR) / "tool-help.txt");
  // If the kept file came back empty, a tool that printed nothing would pass the comparison below.
  ASSERT_FALSE(expected.empty());
  for (const char* flag : {"--help", "-h"}) {
    ChildRun run;
    // An address is given as well: help has to win over the lookup, and the exact comparison
    // leaves no room for a record after the text.
    run.arguments = {flag, "192.41.192.1"};
    const ChildResult help = RunChild(std::string(kToolPath), run);
    EXPECT_EQ(help.exit_status, 0) << flag;
    EXPECT_EQ(help.standard_output, expected) << flag;
    EXPECT_EQ(help.standard_error, "") << flag;
  }
}

TEST_F(ToolTest, TimeoutsAtTheEdgesOfTheRangeAreAccepted) {
  // 0.1004999 is inside the range although it is finer than a millisecond. 600.0000 is exactly the
  // upper limit, and leading zeros, as in 000010.25, do not change the number.
  for (const char* seconds : {"0.1", "0.1004999", "600", "600.0000", "000010.25"}) {
    SCOPED_TRACE(seconds);
    // An address the tool refuses itself: nothing is sent, whatever the wait.
    const ChildResult result = Run({"--timeout", seconds, "-f", "tsv", "not-an-address"});
    // This status comes from the refused address. A refused timeout would have given 64 and a
    // message.
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_error, "");
  }
  EXPECT_EQ(jpnic().ConnectionCount(), 0U);
}

// The forms of writing options that all mean the same, wherever they
// stand among the addresses.
TEST_F(ToolTest, OptionsAreReadInEveryUsualForm) {
  // In "-lfjson" the flag l comes first, then f takes the rest, "json", as its value. After "--"
  // everything is an address, so "-f" heads a record in the default text layout and
  // "--format=json" does not switch to JSON.
  const struct {
    std::vector<std::string> arguments;
    const char* output_starts;
  } kCases[] = {
      {{"-f", "tsv", "not-an-address"}, "address\tstatus\t"},
      {{"--format=tsv", "not-an-address"}, "address\tstatus\t"},
      {{"-ftsv", "not-an-address"}, "address\tstatus\t"},
      {{"not-an-address", "--format", "tsv"}, "address\tstatus\t"},
      {{"-lfjson", "-j4", "not-an-address"}, "{\"address\":\"not-an-address\""},
      {{"--", "-f", "--format=json"}, "Address:       -f\n"},
      {{"--jobs", "2", "-el", "--format", "json", "not-an-address"}, "{\"address\":"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arguments.front());
    const ChildResult result = Run(c.arguments);
    EXPECT_EQ(result.exit_status, 2);
    // The start of the output is enough to tell the formats apart: the TSV header, a JSON object
    // or the first line of the text layout.
    EXPECT_THAT(result.standard_output, StartsWith(c.output_starts));
    EXPECT_EQ(result.standard_error, "");
  }
  // Here --format is the last argument, so there is nothing to take as its value, not even a wrong
  // one. The message names the kind of value wanted instead.
  const ChildResult missing = Run({"not-an-address", "--format"});
  EXPECT_EQ(missing.exit_status, 64);
  EXPECT_EQ(missing.standard_error, "ardelink: option --format wants a value: FMT (see --help)\n");
  EXPECT_EQ(jpnic().ConnectionCount(), 0U);
}

}  // namespace
}  // namespace ardelink::testing
