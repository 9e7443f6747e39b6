// The command-line tool end to end, registries that refuse, reset or stay silent: the built binary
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

// Loopback ports with nothing listening, one a registry.
std::vector<std::string> RefusingServerArguments() {
  std::vector<std::string> arguments;
  for (std::size_t i = 0; i < kRegistries.size(); ++i) {
    const std::string host = "127.0.0." + std::to_string(i + 2);
    arguments.push_back("--server");
    arguments.push_back(std::string(kRegistries[i]) + "=" + host + ":" +
                        std::to_string(RefusingPort(host)));
  }
  return arguments;
}

TEST_F(ToolTest, SevenRefusingRegistriesAreUnreachableAtOnce) {
  std::vector<std::string> arguments = RefusingServerArguments();
  // The address has to come last here only for readability; what matters is that these arguments
  // follow the refusing servers in one command line.
  for (const char* a : {"-a", "-l", "-f", "json", "192.0.2.1"}) arguments.push_back(a);
  const auto start = std::chrono::steady_clock::now();
  const ChildResult result = Run(arguments);  // the later --server options win
  const auto lasted = std::chrono::steady_clock::now() - start;
  RecordProperty("elapsed_ms", static_cast<int>(
      std::chrono::duration_cast<milliseconds>(lasted).count()));
  // The default waits are 10 s: not one of them ran out.
  EXPECT_LT(lasted, std::chrono::seconds(5));
  EXPECT_EQ(result.exit_status, 69);
  EXPECT_EQ(result.standard_error,
            "ardelink: 1 of 1 lookup reached no registry; first failure: "
            "connect:接続が拒否された。\n");
  const auto record = nlohmann::ordered_json::parse(result.standard_output);
  EXPECT_EQ(record["status"], "Unreachable");
  // The fields of an unreachable address are present and hold empty strings; they are not left out
  // of the record.
  for (const char* key : {"organization", "ip_range", "country", "whois_server"}) {
    EXPECT_EQ(record[key], "") << key;
  }
  const std::string logs = record["whois_logs"];
  for (int i = 2; i <= 8; ++i) {
    const std::string banner = "127.0.0." + std::to_string(i) + " Start";
    const std::size_t turn = logs.find(banner);
    ASSERT_NE(turn, std::string::npos) << banner;
    // The search starts behind the banner, so that the banner's own " Start" is not found again.
    // In the last turn there is no further one: next is npos, and substr cuts the huge length down
    // to the end of the transcript.
    const std::size_t next = logs.find(" Start ", turn + banner.size());
    EXPECT_EQ(Count(logs.substr(turn, next - turn), "connect:接続が拒否された。\n"), 10U)
        << banner;
  }
  // The fixture's servers were named earlier on the command line, so a connection to one of them
  // would mean that the later options did not replace them.
  for (std::size_t i = 0; i < kRegistries.size(); ++i) EXPECT_EQ(server(i).ConnectionCount(), 0U);
}

TEST_F(ToolTest, AResetRightAfterTheQueryFailsAtOnce) {
  ResetOn("192.0.2.66");
  const auto start = std::chrono::steady_clock::now();
  // With a single attempt a reset is final for that registry, and the transcript holds one failure
  // line that can be compared whole.
  const ChildResult result = Run({"-l", "--attempts", "1", "-f", "json", "192.0.2.66"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(result.exit_status, 69);
  const auto record = nlohmann::json::parse(result.standard_output);
  EXPECT_EQ(record["status"], "Unreachable");
  // The transcript of the last registry: its one failed attempt.
  EXPECT_EQ(record["whois_logs"], "send:リモートホストから切断された。\n\n");
  ExpectEachTurnConnectedOnce();
}

TEST_F(ToolTest, AnAnswerFollowedByAResetIsAnswered) {
  // The whole reply arrives before the connection breaks. It has to count as an answer, so the
  // single connection checked below also shows that the lookup was not repeated.
  jpnic().AlwaysReply(Reply::ResetAfter(ReadTestData(kJapaneseReplyFile)));
  const ChildResult result = Run({"-f", "tsv", "192.41.192.1"});
  EXPECT_EQ(result.exit_status, 0);
  // Row 0 is the header. If the record is missing, at() throws and the test fails, where an index
  // would read past the end.
  EXPECT_THAT(SplitLines(result.standard_output).at(1),
              StartsWith("192.41.192.1\tOK\t" + std::string(kOrgJapanese)));
  EXPECT_EQ(jpnic().ConnectionCount(), 1U);
}

TEST_F(ToolTest, SilentRegistriesWithAShortTimeoutAndOneAttempt) {
  // Each server takes the query and then keeps the connection open without a reply, so only the
  // tool's own timeout can end a turn.
  for (std::size_t i = 0; i < kRegistries.size(); ++i) server(i).AlwaysReply(Reply::NeverClose());
  const auto start = std::chrono::steady_clock::now();
  const ChildResult result = Run({"--timeout", "0.2", "--attempts", "1", "192.0.2.1"});
  const auto lasted = std::chrono::duration_cast<milliseconds>(
      std::chrono::steady_clock::now() - start);
  RecordProperty("elapsed_ms", static_cast<int>(lasted.count()));
  // Seven waits of 0.2 to 0.22 s, and room for a loaded machine.
  EXPECT_GE(lasted, milliseconds(7 * 200));
  // The bounds come to 1400 ms and 3540 ms. Finishing below the lower one would mean that some
  // registry was not waited for in full.
  EXPECT_LE(lasted, milliseconds(7 * 220 + 2000));
  EXPECT_EQ(result.exit_status, 69);
  EXPECT_EQ(result.standard_error,
            "ardelink: 1 of 1 lookup reached no registry; first failure: send:Time out\n");
  ExpectEachTurnConnectedOnce();
}

}  // namespace
}  // namespace ardelink::testing
