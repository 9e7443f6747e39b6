/*
 * Covers the relay that has a separate helper program make the HTTPS requests, first its messages
 * and then the whole path. A message is a run of fields, each written as a length, a colon, the
 * text and a comma, so a text may itself hold commas and colons. Decoding gives nothing both for
 * an incomplete message and for a broken one, and the broken flag tells the two apart. The second
 * test expects answers, a timeout and a helper that cannot be run all to come back as ordinary
 * responses.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "host/https_relay.h"
#include "support/fake_https_server.h"
#include "support/work_dir.h"

namespace ardelink {
namespace {

using host::Decoded;
using testing::FakeHttpsServer;
using testing::HttpsReply;

TEST(HttpsRelayTest, MessagesSurviveTheirTextsAndBrokenOnesAreSeen) {
  HttpsRequest request;
  request.url = "https://rdap.example/ip/192.0.2.1";
  request.wait = std::chrono::milliseconds(1234);
  request.longest_body = 99;
  request.ca_file = "a file, with: odd ,characters";
  const std::string encoded = host::EncodeRequest(request);
  // Every proper prefix, the empty one included, must read as incomplete rather than broken, so
  // that a reader can wait for more bytes.
  for (std::size_t cut = 0; cut < encoded.size(); ++cut) {
    Decoded decoded;
    EXPECT_FALSE(host::DecodeRequest(encoded.substr(0, cut), decoded)) << cut;
    EXPECT_FALSE(decoded.broken) << cut;
  }
  Decoded decoded;
  const auto back = host::DecodeRequest(encoded + "trailing", decoded);
  ASSERT_TRUE(back);
  // Only the message's own bytes count as used; what follows is left for the next decode.
  EXPECT_EQ(decoded.used, encoded.size());
  EXPECT_EQ(back->url, request.url);
  EXPECT_EQ(back->wait, request.wait);
  EXPECT_EQ(back->longest_body, 99U);
  EXPECT_EQ(back->ca_file, request.ca_file);

  HttpsResponse response;
  response.outcome = HttpsResponse::Outcome::kAnswered;
  response.status = 429;
  response.retry_after = std::chrono::seconds(60);
  // The length is given because the text holds a zero byte, at which a plain C string would end
  // after five characters.
  response.body = std::string("{\"x\":\0}", 7);
  const auto response_back = host::DecodeResponse(host::EncodeResponse(response), 100, decoded);
  ASSERT_TRUE(response_back);
  EXPECT_EQ(response_back->status, 429);
  EXPECT_EQ(response_back->retry_after, std::chrono::seconds(60));
  EXPECT_EQ(response_back->body, response.body);

  // A length that is no number, a wrong character after the text, a negative length and an
  // overflowing one. The last two are framed correctly, so it is what their fields hold that is
  // refused.
  for (const char* broken : {"x:", "3:abc;", "-1:", "99999999999999999999999:", "1:9,1:x,",
                             "1:7,3:200,0:,2:-1,0:,0:,"}) {
    SCOPED_TRACE(broken);
    Decoded seen;
    EXPECT_FALSE(host::DecodeResponse(broken, 100, seen));
    EXPECT_TRUE(seen.broken);
  }
  // A body over the bound the tool asked for is no response.
  response.body = std::string(101, 'x');
  EXPECT_FALSE(host::DecodeResponse(host::EncodeResponse(response), 100, decoded));
  EXPECT_TRUE(decoded.broken);
}

TEST(HttpsRelayTest, TheHelperMakesTheGetsAndItsAbsenceIsAFailure) {
  if (std::string(ARDELINK_FETCH_PATH).empty()) GTEST_SKIP() << "no helper in this build";
  testing::WorkDir dir;
  const testing::TestCertificates certificates({"IP:127.0.0.1"}, dir.path().string());
  FakeHttpsServer server(certificates);
  server.SetHandler([](std::string_view path) {
    if (path == "/stall") return HttpsReply::Stall();
    HttpsReply refusal = HttpsReply::Json(R"({"errorCode": 429})", 429);
    refusal.headers.push_back("Retry-After: 7");
    return path == "/refused" ? refusal : HttpsReply::Json(R"({"handle": "X"})");
  });
  const auto getter = host::MakeRelayedHttpsGetter(ARDELINK_FETCH_PATH);
  HttpsRequest request;
  request.url = server.base_url() + "ip/192.0.2.1";
  request.wait = std::chrono::milliseconds(3000);
  request.ca_file = certificates.ca_file;
  for (int turn = 0; turn < 2; ++turn) {  // the second reuses the running helper
    const HttpsResponse found = getter->Get(request);
    ASSERT_EQ(found.outcome, HttpsResponse::Outcome::kAnswered) << found.failure;
    EXPECT_EQ(found.body, R"({"handle": "X"})");
  }
  request.url = server.base_url() + "refused";
  const HttpsResponse refused = getter->Get(request);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.retry_after, std::chrono::seconds(7));

  request.url = server.base_url() + "stall";
  // The wait travels with each request, so a getter that has just served longer ones must keep to
  // this shorter one.
  request.wait = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(getter->Get(request).outcome, HttpsResponse::Outcome::kUnreachable);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

  // A helper that cannot be started is reported like a network failure, in the response and with
  // its reason.
  const HttpsResponse missing = host::MakeRelayedHttpsGetter("/nonexistent/ardelink-fetch")->Get(request);
  EXPECT_EQ(missing.outcome, HttpsResponse::Outcome::kUnreachable);
  EXPECT_NE(missing.failure.find("cannot run /nonexistent/ardelink-fetch"), std::string::npos)
      << missing.failure;
}

}  // namespace
}  // namespace ardelink
