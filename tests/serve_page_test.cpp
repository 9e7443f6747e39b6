// `ardelink serve` end to end, the page: the built tool runs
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

TEST_F(ServeTest, ServesThePageFromTheBinary) {
  auto serve = Start();
  auto client = serve->Client();
  struct Case {
    const char* path;
    const char* type;
    const char* part;
  };
  for (const Case& c : {Case{"/", "text/html; charset=utf-8", "id=\"lookup-form\""},
                        Case{"/style.css", "text/css; charset=utf-8", "table"},
                        Case{"/app.js", "text/javascript; charset=utf-8", "textContent"}}) {
    SCOPED_TRACE(c.path);
    const auto response = client.Get(c.path);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->get_header_value("Content-Type"), c.type);
    EXPECT_THAT(response->body, HasSubstr(c.part));
    EXPECT_THAT(response->get_header_value("Content-Security-Policy"),
                HasSubstr("script-src 'self'"));
    EXPECT_EQ(response->get_header_value("X-Content-Type-Options"), "nosniff");
  }
  ExpectOkWithoutBody(client.Head("/"));
}

}  // namespace
}  // namespace ardelink::testing
