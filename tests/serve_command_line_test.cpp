// `ardelink serve` end to end, the command line and the server's place beside the tool: the built tool runs
// as a child process (under the build's sanitizers) against seven
// loopback fake registries, and the test speaks HTTP to it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "support/serve_fixture.h"

namespace ardelink::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST_F(ServeTest, ListeningBeyondLoopbackWarnsOnce) {
  ServeProcess loopback(ServerArguments());
  ASSERT_GT(loopback.port(), 0);
  EXPECT_THAT(loopback.first_line(), StartsWith("ardelink serve: listening on http://127.0.0.1:"));
  EXPECT_EQ(loopback.Stop(), 0);
  EXPECT_THAT(loopback.StandardError(), ::testing::Not(HasSubstr("warning")));

  std::vector<std::string> arguments = ServerArguments({"--listen", "0.0.0.0:0"});
  ServeProcess wide(arguments);
  ASSERT_GT(wide.port(), 0);
  EXPECT_EQ(wide.Stop(), 0);
  EXPECT_THAT(wide.StandardError(), HasSubstr("warning: listening on 0.0.0.0"));
  EXPECT_THAT(wide.StandardError(), HasSubstr("no authentication"));
}

// The server reads the tool's option table: a cluster of short options
// means there what it means to the tool (-e and -j 2 here).
TEST_F(ServeTest, ShortOptionsClusterAsInTheTool) {
  // JPNIC holds each query until three are open, or 300 ms.
  ConcurrencyGauge gauge(3, milliseconds(300));
  server(0).SetHandler([&gauge, found = ReadTestData(kJapaneseReplyFile)](std::string_view) {
    return gauge.Handle(Reply::Send(found));
  });
  auto serve = Start({"-ej2"});
  std::vector<std::future<nlohmann::json>> requests;
  for (int k = 1; k <= 3; ++k) {
    requests.push_back(std::async(std::launch::async, [&serve, k] {
      return LookupRecord(*serve, "192.41.192." + std::to_string(k));
    }));
  }
  for (auto& request : requests) {
    const nlohmann::json record = request.get();
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["organization"], "Japan Network Information Center");
  }
  EXPECT_EQ(gauge.highest(), 2);
}

// The tool's --route sets up every lookup of the server: RIPE's address
// goes to RIPE alone.
TEST_F(ServeTest, RouteAsksTheHoldersRegistryFirst) {
  server(4).SetHandler(
      [found = ReadTestData("real/ripe/phpwhois-62.97.102.115-small-assignment-unfiltered.txt")](
          std::string_view query) {
        return (query == "62.97.102.115" || query == "--no-personal 62.97.102.115") ? Reply::Send(found)
                                        : Reply::Send("% No entries found for this query.\r\n");
      });
  auto serve = Start({"--route"});
  const nlohmann::json record = LookupRecord(*serve, "62.97.102.115");
  ASSERT_TRUE(record.is_object());
  EXPECT_EQ(record["organization"], "Avancem amb Voste S.L.");
  EXPECT_EQ(QueriesSeen(), 1U);
}

TEST_F(ServeTest, UsageErrorsExitWith64) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"serve", "1.2.3.4"}, {"serve", "--listen", "nowhere"},
        {"serve", "--listen", "127.0.0.1:70000"}, {"serve", "--queue", "0"},
        {"serve", "--connections"}, {"serve", "--no-such-option"},
        {"serve", "--allow-host", ""}, {"serve", "--allow-host", "a b"},
        {"serve", "--allow-host", "http://x/"}, {"serve", "--header-timeout", "0"}}) {
    SCOPED_TRACE(arguments.back());
    ChildRun run;
    run.arguments = arguments;
    const ChildResult result = RunChild(std::string(kToolPath), run);
    EXPECT_EQ(result.exit_status, 64);
    EXPECT_THAT(result.standard_error, StartsWith("ardelink"));
  }
}

TEST_F(ServeTest, AToolWithoutTheServerBesideItSaysSo) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("ardelink-alone-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto alone = folder / "ardelink";
  std::filesystem::copy_file(std::string(kToolPath), alone,
                             std::filesystem::copy_options::overwrite_existing);
  ChildRun run;
  run.arguments = {"serve"};
  const ChildResult result = RunChild(alone.string(), run);
  std::filesystem::remove_all(folder);
  EXPECT_EQ(result.exit_status, 71);
  EXPECT_THAT(result.standard_error, HasSubstr("ardelink: cannot run "));
  EXPECT_THAT(result.standard_error, HasSubstr("ardelink-serve"));
}

}  // namespace
}  // namespace ardelink::testing
