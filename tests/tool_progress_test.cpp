// The command-line tool end to end, the progress line: the built binary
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

TEST_F(ToolTest, ProgressLineOnlyOnATerminalAndForMoreThanOneAddress) {
  ChildRun run;
  run.standard_error_is_terminal = true;
  const ChildResult batch = Run({"-f", "tsv", "192.41.192.1", "10.1.2.3"}, run);
  EXPECT_EQ(batch.exit_status, 1);
  EXPECT_THAT(batch.standard_error, HasSubstr("1/2 done"));
  EXPECT_THAT(batch.standard_error, HasSubstr("2/2 done"));
  EXPECT_THAT(batch.standard_error, HasSubstr(" elapsed"));
  // Cleared at the end: carriage return and erase to the end of the line.
  const std::string erase = "\r\x1b[K";
  ASSERT_GE(batch.standard_error.size(), erase.size());
  EXPECT_EQ(batch.standard_error.substr(batch.standard_error.size() - erase.size()), erase);
  // Standard output is untouched by it.
  EXPECT_EQ(SplitLines(batch.standard_output).size(), 3U);

  const ChildResult single = Run({"192.41.192.1"}, run);
  EXPECT_EQ(single.exit_status, 0);
  EXPECT_EQ(single.standard_error, "");
}

// With one job the lookups run on the tool's only thread; a timer still
// redraws the line while a lookup waits for its answer.
TEST_F(ToolTest, ProgressLineUpdatesDuringALongLookup) {
  const std::string found = ReadTestData(kJapaneseReplyFile);
  jpnic().SetHandler([found](std::string_view query) {
    // The first lookup waits: a pure delay, then the answer.
    return query == "192.41.192.1" ? Reply::Chunked(found, {0}, milliseconds(2500))
                                   : Reply::Send(found);
  });
  ChildRun run;
  run.standard_error_is_terminal = true;
  const ChildResult batch = Run({"-f", "tsv", "192.41.192.1", "192.41.192.2"}, run);
  EXPECT_EQ(batch.exit_status, 0);
  const std::size_t waiting = batch.standard_error.find("0/2 done");
  const std::size_t first = batch.standard_error.find("1/2 done");
  ASSERT_NE(waiting, std::string::npos) << batch.standard_error;
  ASSERT_NE(first, std::string::npos) << batch.standard_error;
  EXPECT_LT(waiting, first);
  EXPECT_THAT(batch.standard_error, HasSubstr("2/2 done"));
  EXPECT_EQ(SplitLines(batch.standard_output).size(), 3U);
}

}  // namespace
}  // namespace ardelink::testing
