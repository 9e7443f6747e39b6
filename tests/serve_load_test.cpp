// `ardelink serve` end to end, overload, slow clients and the per-server bound: the built tool runs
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

TEST_F(ServeTest, OverloadGetsQuick503sAndEveryOtherRequestItsRecord) {
  // One lookup at a time and one waiting; two connections served, two
  // waiting; the rest is refused at once.
  auto serve = Start({"--jobs", "1", "--queue", "1", "--connections", "2"});
  std::vector<std::future<httplib::Result>> requests;
  for (int i = 0; i < 12; ++i) requests.push_back(SlowLookup(*serve));
  int records = 0;
  int refusals = 0;
  for (auto& request : requests) {
    const auto response = request.get();
    ASSERT_TRUE(response);
    if (response->status == 503) {
      ++refusals;
      EXPECT_EQ(response->get_header_value("Retry-After"), "1");
      EXPECT_TRUE(nlohmann::json::parse(response->body)["error"].is_string());
    } else {
      ++records;
      EXPECT_EQ(response->status, 200);
      EXPECT_EQ(nlohmann::json::parse(response->body)["organization"], kOrgJapanese);
    }
  }
  EXPECT_GE(records, 1);
  EXPECT_GE(refusals, 1);
  EXPECT_EQ(records + refusals, 12);
}

TEST_F(ServeTest, ARequestReadMoreSlowlyThanTheLimitIsCutOff) {
  auto serve = Start({"--request-timeout", "1"});
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = LoopbackAddress("127.0.0.1", static_cast<std::uint16_t>(serve->port()));
  ASSERT_EQ(::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const auto start = Clock::now();
  // A byte every 300 ms would keep a per-read limit waiting for ever.
  bool closed = false;
  const std::string request =
      "GET /api/v1/lookup?address=1.2.3.4 HTTP/1.1\r\nHost: " + HostOf(*serve) + "\r\nX-Slow: ";
  for (std::size_t i = 0; i < request.size() + 40 && !closed; ++i) {
    const char c = i < request.size() ? request[i] : 'y';
    if (::send(sock, &c, 1, MSG_NOSIGNAL) != 1) closed = true;
    pollfd fd{sock, POLLIN, 0};
    if (::poll(&fd, 1, 300) > 0) {
      char buffer[512];
      if (::recv(sock, buffer, sizeof buffer, 0) <= 0) closed = true;
    }
  }
  ::close(sock);
  EXPECT_TRUE(closed);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(8));
}

TEST_F(ServeTest, AClientThatLeavesInTheMiddleOfABatchCostsNothingMore) {
  auto serve = Start({"--jobs", "2"});
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address =
      LoopbackAddress("127.0.0.1", static_cast<std::uint16_t>(serve->port()));
  ASSERT_EQ(::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  std::vector<std::string> addresses(200, std::string(kFound));
  addresses.front() = kSlow;
  const std::string body = nlohmann::json(addresses).dump();
  const std::string request = "POST /api/v1/lookups HTTP/1.1\r\nHost: " + HostOf(*serve) +
                              "\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  ASSERT_EQ(::send(sock, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  AwaitSlowQueries(server(0), 1);
  ::close(sock);
  // The stream stops at its next write; the server goes on serving.
  auto client = serve->Client();
  const auto response = client.Get("/api/v1/lookup?address=" + std::string(kFound));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  const std::size_t asked = server(0).Queries().size();
  std::this_thread::sleep_for(milliseconds(2500));
  EXPECT_LE(server(0).Queries().size(), asked + 16);  // at most the lookups already queued
}

TEST_F(ServeTest, PerServerBoundsTheQueriesOfAllRequests) {
  // JPNIC holds each query until three are open, or 300 ms.
  ConcurrencyGauge gauge(3, milliseconds(300));
  server(0).SetHandler([&gauge](std::string_view) {
    return gauge.Handle(Reply::Send("No match!!\r\n"));
  });
  auto serve = Start({"--jobs", "4", "--per-server", "1"});
  std::vector<std::future<nlohmann::json>> requests;
  for (int k = 0; k < 4; ++k) {
    requests.push_back(std::async(std::launch::async, [&serve, k] {
      return LookupRecord(*serve, "10." + std::to_string(k) + ".0.1");
    }));
  }
  for (auto& request : requests) EXPECT_TRUE(request.get().is_object());
  EXPECT_EQ(server(0).Queries().size(), 4U);
  EXPECT_EQ(gauge.highest(), 1);
}

}  // namespace
}  // namespace ardelink::testing
