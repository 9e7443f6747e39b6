// The command-line tool end to end, exit statuses, and output that cannot be written: the built binary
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

// Runs the tool against scripted registry servers and checks its exit status and the exact text on
// standard error. The table-driven part gives several addresses to one run and expects the worst
// outcome to decide: 0 when all are answered, 1 when one is not found, 2 for an error text or an
// empty address, 69 when one reached no registry. The other tests look at an error text on its own
// and at standard output that fails, which ends with 74.
struct ExitCase {
  const char* name;
  std::vector<std::string> addresses;
  int exit_status;
  std::string standard_error = "";
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ToolExitStatusTest : public ToolTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ToolExitStatusTest, FollowsTheWorstStatus) {
  // JPNIC answers 192.0.2.9 with a reply of a form it does not know, which
  // ends the lookup with an error text.
  const std::string found = ReadTestData(kJapaneseReplyFile);
  const std::string odd = JpnicBanner() + "Something else\r\n";
  ResetOn("192.0.2.66");
  jpnic().SetHandler([found, odd](std::string_view query) {
    if (query == "192.41.192.1") return Reply::Send(found);
    if (query == "192.0.2.9") return Reply::Send(odd);
    if (query == "192.0.2.66") return Reply::Reset();
    return Reply::Send(JpnicBanner() + "No match!!\r\n");
  });
  const ChildResult result = Run(GetParam().addresses);
  EXPECT_EQ(result.exit_status, GetParam().exit_status);
  EXPECT_EQ(result.standard_error, GetParam().standard_error);
}

// Begins with a space because each case puts its own count in front. The plural follows the total,
// not the failures: "1 of 1 lookup", but "1 of 3 lookups".
const std::string kResetSummary =
    " reached no registry; first failure: send:リモートホストから切断された。\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolExitStatusTest,
    ::testing::Values(
        ExitCase{"AllFound", {"192.41.192.1", "192.41.192.1"}, 0},
        ExitCase{"SomeNotFound", {"192.41.192.1", "10.1.2.3"}, 1},
        ExitCase{"EmptyAddress", {"192.41.192.1", ""}, 2},
        ExitCase{"ErrorTextBeforeNotFound", {"192.0.2.9", "10.1.2.3"}, 2},
        ExitCase{"ErrorTextAfterNotFound", {"10.1.2.3", "192.0.2.9", "192.41.192.1"}, 2},
        ExitCase{"Unreachable", {"192.0.2.66"}, 69, "ardelink: 1 of 1 lookup" + kResetSummary},
        ExitCase{"UnreachableOutranksAnErrorText",
                 {"192.0.2.9", "192.0.2.66", "10.1.2.3", "192.0.2.66"}, 69,
                 "ardelink: 2 of 4 lookups" + kResetSummary},
        ExitCase{"UnreachableOutranksAnEmptyAddress", {"", "192.0.2.66", "192.41.192.1"}, 69,
                 "ardelink: 1 of 3 lookups" + kResetSummary}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolTest, ErrorTextIsTheStatus) {
  jpnic().AlwaysReply(Reply::Send(JpnicBanner() + "Something else\r\n"));
  const ChildResult result = Run({"-f", "json", "192.0.2.9"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(nlohmann::json::parse(result.standard_output)["status"],
            "Invalid data JPNIC (Other) \"\" (Request IP:192.0.2.9)");
}

TEST_F(ToolTest, OutputThatCannotBeWrittenEndsWithSeventyFour) {
  // /dev/full opens normally and fails at the write with ENOSPC; a closed descriptor fails with
  // EBADF. Both have to end alike.
  for (const bool closed : {false, true}) {
    ChildRun run;
    run.standard_output_file = closed ? "" : "/dev/full";
    run.standard_output_closed = closed;
    const std::string message = std::string("ardelink: cannot write standard output: ") +
                                (closed ? "Bad file descriptor\n" : "No space left on device\n");
    // Taken anew in each round, because the text run that ends the first round may already have
    // connected.
    const std::size_t before = jpnic().ConnectionCount();
    // The TSV header fails before any lookup starts.
    ChildResult result = Run({"-f", "tsv", "192.41.192.1", "192.41.192.1"}, run);
    EXPECT_EQ(result.exit_status, 74);
    EXPECT_EQ(result.standard_error, message);
    EXPECT_EQ(jpnic().ConnectionCount(), before);
    // The text layout has no header, so the first write that can fail is a record. A lookup may
    // have run by then, and connections are not counted here.
    result = Run({"-f", "text", "192.41.192.1", "192.41.192.1"}, run);
    EXPECT_EQ(result.exit_status, 74);
    EXPECT_EQ(result.standard_error, message);
  }
}

TEST_F(ToolTest, ABrokenPipeEndsTheRunQuietly) {
  // The reader is gone before anything is written; the test ignores SIGPIPE,
  // and so does its child, which sees EPIPE.
  ChildRun run;
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);
  // The path names this process's write end, which therefore stays open until the run is over.
  run.standard_output_file = "/dev/fd/" + std::to_string(pipe_fds[1]);
  const ChildResult result = Run({"-f", "tsv", "192.41.192.1"}, run);
  ::close(pipe_fds[1]);
  // The status is that of any failed write; only the message is left out.
  EXPECT_EQ(result.exit_status, 74);
  EXPECT_EQ(result.standard_error, "");
}

}  // namespace
}  // namespace ardelink::testing
