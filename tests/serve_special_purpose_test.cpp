// The server answers special-purpose addresses as the tool does: with their
// block, sending nothing, unless started with --ask-special.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/serve_fixture.h"

namespace ardelink::testing {
namespace {

TEST_F(ServeTest, SpecialPurposeAddressesAreAnsweredWithTheirBlockAndNeverSent) {
  std::vector<std::string> arguments = ServerArguments({"--no-cache"});
  arguments.erase(arguments.begin());  // as a user starts it: no --ask-special
  ServeProcess serve(arguments);
  ASSERT_GT(serve.port(), 0) << serve.first_line() << serve.StandardError();
  auto client = serve.Client();
  for (const char* address : {"10.0.0.5", "fe80::1"}) {
    SCOPED_TRACE(address);
    const auto response = client.Get(std::string("/api/v1/lookup?address=") + address);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    const auto record = nlohmann::json::parse(response->body);
    EXPECT_EQ(record["status"], "Special-Purpose");
    EXPECT_EQ(record["whois_server"], "");
  }
  const auto record =
      nlohmann::json::parse(client.Get("/api/v1/lookup?address=10.0.0.5")->body);
  EXPECT_EQ(record["organization"], "Private-Use");
  EXPECT_EQ(record["prefix"], "10.0.0.0/8");
  EXPECT_EQ(QueriesSeen(), 0U);

  // With --ask-special (the fixture's default) it is sent.
  auto asking = Start();
  const auto sent =
      nlohmann::json::parse(asking->Client().Get("/api/v1/lookup?address=10.0.0.5")->body);
  EXPECT_EQ(sent["status"], "NotFound");
  EXPECT_GT(QueriesSeen(), 0U);
}

}  // namespace
}  // namespace ardelink::testing
