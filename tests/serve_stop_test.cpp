// `ardelink serve` end to end, stopping on SIGTERM: the built tool runs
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

TEST_F(ServeTest, SigtermFinishesLookupsInProgressAndCancelsTheQueued) {
  auto serve = Start({"--jobs", "2"});
  auto in_progress = SlowLookup(*serve);
  // The single lookup must hold its worker before the batch comes, or the
  // batch's quick lookups could take that worker and finish.
  AwaitSlowQueries(server(0), 1);
  // A batch whose first lookup runs beside it and whose second waits.
  auto batch = std::async(std::launch::async, [&serve] {
    auto client = serve->Client();
    const std::string body = nlohmann::json({kSlow, kFound, kFound}).dump();
    return client.Post("/api/v1/lookups", body, "application/json");
  });
  AwaitSlowQueries(server(0), 2);
  auto queued = SlowLookup(*serve);
  std::this_thread::sleep_for(milliseconds(200));
  const auto stop_start = Clock::now();
  EXPECT_EQ(serve->Stop(), 0) << serve->StandardError();
  EXPECT_LT(Clock::now() - stop_start, std::chrono::seconds(10));

  const auto finished = in_progress.get();
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->status, 200);
  EXPECT_EQ(nlohmann::json::parse(finished->body)["organization"], kOrgJapanese);
  const auto cancelled = queued.get();
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->status, 503);
  // The batch: the record of the lookup that ran, then the error line.
  const auto cut = batch.get();
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->status, 200);
  std::istringstream lines(cut->body);
  std::string first;
  std::string last;
  std::getline(lines, first);
  std::getline(lines, last);
  EXPECT_EQ(nlohmann::json::parse(first)["address"], kSlow);
  EXPECT_EQ(nlohmann::json::parse(last)["error"], "the server is stopping");
  EXPECT_THAT(serve->StandardError(), HasSubstr("ardelink serve: stopped"));
}

}  // namespace
}  // namespace ardelink::testing
