/*
 * Drives the getter against a fake HTTPS server on loopback, whose handler picks each reply by
 * path. A request carries its own wait, body bound and CA file, and the outcome says whether an
 * answer arrived at all, apart from the HTTP status it came with. So a 404 or 429 still counts as
 * answered, while a timeout or a refused certificate is unreachable. The paths the server recorded
 * show which requests reached it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ardelink/https_getter.h"
#include "support/fake_https_server.h"
#include "support/work_dir.h"

namespace ardelink {
namespace {

using testing::FakeHttpsServer;
using testing::HttpsReply;
using testing::TestCertificates;
using Outcome = HttpsResponse::Outcome;

class HttpsGetterTest : public ::testing::Test {
 protected:
  // The order of these members matters: the certificates need dir's path and the server needs the
  // certificates, so each is declared after what it uses. Destruction runs the other way, with dir
  // last.
  testing::WorkDir dir;
  TestCertificates certificates{{"IP:127.0.0.1"}, dir.path().string()};
  FakeHttpsServer server{certificates};
  std::shared_ptr<HttpsGetter> getter = MakeHttpsGetter();

  // The path goes without a leading slash, since base_url() already ends in one.
  HttpsRequest Request(const std::string& path) const {
    HttpsRequest request;
    request.url = server.base_url() + path;
    request.wait = std::chrono::milliseconds(5000);
    request.ca_file = certificates.ca_file;
    return request;
  }
};

TEST_F(HttpsGetterTest, AnswersComeWithTheirStatusAndWhatARefusalOrARedirectSays) {
  server.SetHandler([](std::string_view path) {
    if (path == "/ip/192.0.2.1") return HttpsReply::Json(R"({"handle": "X"})");
    if (path == "/ip/192.0.2.2") {
      HttpsReply refusal = HttpsReply::Json(R"({"errorCode": 429})", 429);
      refusal.headers.push_back("Retry-After: 120");
      return refusal;
    }
    if (path == "/ip/192.0.2.3") return HttpsReply::Redirect("/elsewhere/ip/192.0.2.3", 301);
    return HttpsReply::Json(R"({"errorCode": 404})", 404);
  });
  const HttpsResponse found = getter->Get(Request("ip/192.0.2.1"));
  ASSERT_EQ(found.outcome, Outcome::kAnswered) << found.failure;
  EXPECT_EQ(found.status, 200);
  EXPECT_EQ(found.body, R"({"handle": "X"})");

  const HttpsResponse refused = getter->Get(Request("ip/192.0.2.2"));
  ASSERT_EQ(refused.outcome, Outcome::kAnswered) << refused.failure;
  EXPECT_EQ(refused.status, 429);
  ASSERT_TRUE(refused.retry_after);
  EXPECT_EQ(refused.retry_after->count(), 120);

  const HttpsResponse moved = getter->Get(Request("ip/192.0.2.3"));
  ASSERT_EQ(moved.outcome, Outcome::kAnswered) << moved.failure;
  EXPECT_EQ(moved.status, 301);
  // The server sent the path alone; the getter is expected to give it back resolved against the
  // request's URL.
  EXPECT_EQ(moved.location, server.base_url() + "elsewhere/ip/192.0.2.3");

  EXPECT_EQ(getter->Get(Request("ip/198.51.100.1")).status, 404);
  // No redirect was followed by the getter itself.
  EXPECT_EQ(server.paths().size(), 4U);
}

TEST_F(HttpsGetterTest, AStallingServerOrAnEndlessBodyEndsWithinTheBounds) {
  server.SetHandler([](std::string_view path) {
    if (path == "/stall") return HttpsReply::Stall();
    return HttpsReply::Flood(std::string(64 << 10, '['));
  });
  HttpsRequest stall = Request("stall");
  // The five seconds set by Request would overrun the three-second check below.
  stall.wait = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  const HttpsResponse stalled = getter->Get(stall);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(stalled.outcome, Outcome::kUnreachable);
  EXPECT_FALSE(stalled.failure.empty());

  HttpsRequest flood = Request("flood");
  // 1048576 bytes, sixteen times the 65536-byte block given to Flood. What was read before the
  // bound was met is dropped, not handed over in part.
  flood.longest_body = std::size_t{1} << 20;
  const HttpsResponse flooded = getter->Get(flood);
  EXPECT_EQ(flooded.outcome, Outcome::kBodyTooLarge);
  EXPECT_TRUE(flooded.body.empty());
}

TEST_F(HttpsGetterTest, OnlyATrustedCertificateForTheHostAndOnlyHttpsAreTaken) {
  server.SetHandler([](std::string_view) { return HttpsReply::Json("{}"); });
  // Without the test CA, the server's certificate is nobody's.
  HttpsRequest untrusted = Request("ip/192.0.2.1");
  untrusted.ca_file.clear();
  EXPECT_EQ(getter->Get(untrusted).outcome, Outcome::kUnreachable);

  // A certificate the CA signed for another name.
  testing::WorkDir other_dir;
  const TestCertificates misnamed({"DNS:rdap.example"}, other_dir.path().string());
  FakeHttpsServer impostor(misnamed);
  impostor.SetHandler([](std::string_view) { return HttpsReply::Json("{}"); });
  HttpsRequest wrong_name;
  wrong_name.url = impostor.base_url() + "ip/192.0.2.1";
  wrong_name.wait = std::chrono::milliseconds(5000);
  wrong_name.ca_file = misnamed.ca_file;
  const HttpsResponse refused = getter->Get(wrong_name);
  EXPECT_EQ(refused.outcome, Outcome::kUnreachable);
  EXPECT_NE(refused.failure.find("certificate"), std::string::npos) << refused.failure;
  // The refusal falls in the handshake, before any path is sent.
  EXPECT_TRUE(impostor.paths().empty());

  HttpsRequest plain = Request("ip/192.0.2.1");
  // Port, wait and CA file are those of a request that would succeed; the scheme is what differs.
  plain.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/ip/192.0.2.1";
  EXPECT_EQ(getter->Get(plain).outcome, Outcome::kUnreachable);
}

}  // namespace
}  // namespace ardelink
