// The command-line tool end to end, the trace file: the built binary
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

// The three runs share one folder and build on each other: a fresh file, one appended run, then a
// fresh file again. The start banners therefore go 2, then 2 + 1 = 3, and back to 1.
TEST_F(ToolTest, TraceWritesWhoisTraceInTheCurrentFolder) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  ChildRun run;
  run.working_directory = folder.path().string();
  const std::string start = "************************** Whois Request Start IP-Address:";

  // Each run asks the registries: an answer from the cache asks nothing
  // and traces nothing.
  EXPECT_EQ(Run({"--no-cache", "-t", "-j", "2", "192.41.192.1", "10.1.2.3"}, run).exit_status, 1);
  const std::string fresh = ReadFile(folder.path() / "WhoisTrace.txt");
  // Without --append the run starts the file anew once and it holds the
  // whole run.
  EXPECT_EQ(Count(fresh, start), 2U);
  EXPECT_THAT(fresh, HasSubstr(start + "192.41.192.1\r\n"));
  EXPECT_THAT(fresh, HasSubstr(start + "10.1.2.3\r\n"));
  EXPECT_EQ(Count(fresh, "************************** Whois Request End IP-Address:"), 2U);

  EXPECT_EQ(Run({"--no-cache", "--trace", "--append", "192.41.192.1"}, run).exit_status, 0);
  const std::string appended = ReadFile(folder.path() / "WhoisTrace.txt");
  EXPECT_THAT(appended, StartsWith(fresh));
  EXPECT_THAT(appended, HasSubstr(start + "192.41.192.1\r\n"));
  EXPECT_THAT(appended, HasSubstr("192.41.192.1:(192.41.192.0-192.41.192.255) "));
  EXPECT_EQ(Count(appended, start), 3U);

  // No --append this time, so the three requests recorded so far have to be gone.
  EXPECT_EQ(Run({"--no-cache", "-t", "10.1.2.3"}, run).exit_status, 1);
  EXPECT_EQ(Count(ReadFile(folder.path() / "WhoisTrace.txt"), start), 1U);
  // A new file is the user's alone.
  EXPECT_EQ(std::filesystem::status(folder.path() / "WhoisTrace.txt").permissions() &
                (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

struct PlantedTrace {
  const char* name;
  // Puts something under the trace file's name before the tool runs; target is the file that the
  // two link cases point at and the other two ignore.
  void (*plant)(const std::filesystem::path& trace, const std::filesystem::path& target);
  const char* problem;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; otherwise a failure
// would show the raw bytes of the struct.
void PrintTo(const PlantedTrace& c, std::ostream* os) { *os << c.name; }

// ToolTest already is the fixture, so the parameter comes in through the interface class;
// TestWithParam would bring a second Test base.
class ToolPlantedTraceTest : public ToolTest, public ::testing::WithParamInterface<PlantedTrace> {};

TEST_P(ToolPlantedTraceTest, IsLeftAloneAndToldOnce) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::filesystem::path target = folder.path() / "bashrc";
  { std::ofstream(target) << "keep me\n"; }
  // The block above closes the stream first, so the target's text is in the file before a link to
  // it is made.
  GetParam().plant(folder.path() / "WhoisTrace.txt", target);
  // -t is given as well, so --trace merely repeats it and covers starting the file anew, while
  // --append covers adding to it.
  for (const char* mode : {"--trace", "--append"}) {
    ChildRun run;
    run.working_directory = folder.path().string();
    // Opening a FIFO for writing waits for a reader by default, and there is none here; the limit
    // turns such a hang into a failure.
    run.time_limit = std::chrono::seconds(10);
    const ChildResult result =
        Run({"--no-cache", "-t", mode, "-j", "2", "192.41.192.1", "10.1.2.3"}, run);
    EXPECT_EQ(result.exit_status, 1) << mode;
    EXPECT_THAT(result.standard_error, StartsWith("ardelink: warning: no trace written: "));
    EXPECT_THAT(result.standard_error,
                HasSubstr("/WhoisTrace.txt: " + std::string(GetParam().problem) + "\n"));
    // Two lookups on two jobs run into the same refusal, yet the whole of standard error is a
    // single line.
    EXPECT_EQ(Count(result.standard_error, "\n"), 1U) << result.standard_error;
    // The lookups went on.
    EXPECT_EQ(SplitLines(result.standard_output).size(), 17U);
  }
  // For the two links this proves that nothing was written or truncated through them in either
  // mode.
  EXPECT_EQ(ReadFile(target), "keep me\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, ToolPlantedTraceTest,
    ::testing::Values(
        PlantedTrace{"SymbolicLink",
                     [](const std::filesystem::path& trace, const std::filesystem::path& target) {
                       std::filesystem::create_symlink(target, trace);
                     },
                     "a symbolic link"},
        PlantedTrace{"Fifo",
                     [](const std::filesystem::path& trace, const std::filesystem::path&) {
                       ASSERT_EQ(::mkfifo(trace.c_str(), 0600), 0);
                     },
                     "not a regular file"},
        PlantedTrace{"Folder",
                     [](const std::filesystem::path& trace, const std::filesystem::path&) {
                       // The expected words below are the system's text for EISDIR, the error of
                       // opening a folder for writing.
                       std::filesystem::create_directory(trace);
                     },
                     "Is a directory"},
        PlantedTrace{"HardLink",
                     [](const std::filesystem::path& trace, const std::filesystem::path& target) {
                       std::filesystem::create_hard_link(target, trace);
                     },
                     "has more than one name (a hard link)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolTest, NoTraceFileWithoutTheOption) {
  TemporaryFolder folder;
  ChildRun run;
  run.working_directory = folder.path().string();
  EXPECT_EQ(Run({"192.41.192.1"}, run).exit_status, 0);
  // The lookup itself succeeds, so the file is absent because the option is, not because the run
  // failed.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "WhoisTrace.txt"));
}

}  // namespace
}  // namespace ardelink::testing
