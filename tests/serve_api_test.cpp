// `ardelink serve` end to end, the JSON API: one lookup, a batch and refused requests: the built tool runs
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

#include "support/fake_https_server.h"
#include "support/registry_servers.h"
#include "support/serve_fixture.h"

namespace ardelink::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Percent-encodes everything but letters, digits and dots.
std::string QueryText(std::string_view text) {
  std::string out;
  // The loop variable is unsigned because std::isalnum is undefined for a negative char, and
  // because a negative value would print as more than two hex digits.
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '.') {
      out += static_cast<char>(c);
    } else {
      // Room for one escape: the percent sign, two hex digits and the closing NUL. A space becomes
      // %20 and a colon %3A.
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

// The tool is the yardstick here: for each query the server's body must equal what ToolJson gives
// for the matching flags, so the full records are not spelled out in the test.
TEST_F(ServeTest, OneLookupGivesTheToolsJsonRecord) {
  auto serve = Start();
  auto client = serve->Client();
  struct Case {
    std::string query;
    std::vector<std::string> tool_flags;
  };
  // The pairs fix how parameters are read: 1 and true both switch a flag on, and 0 does the same
  // as leaving it out. Five queries with three addresses each make 15 comparisons.
  for (const Case& c : {Case{"", {}}, Case{"&english=1", {"--english"}},
                        Case{"&logs=1", {"--logs"}},
                        Case{"&english=true&logs=true", {"--english", "--logs"}},
                        Case{"&english=0&logs=0", {}}}) {
    for (const std::string_view address : {kFound, std::string_view("10.9.8.7"),
                                           std::string_view("not an address")}) {
      SCOPED_TRACE(std::string(address) + c.query);
      const auto response = client.Get("/api/v1/lookup?address=" +
                                       QueryText(address) + c.query);
      ASSERT_TRUE(response);
      // A text that is no address still gets 200: the failure is told inside the record, not by
      // the HTTP status.
      EXPECT_EQ(response->status, 200);
      EXPECT_EQ(response->get_header_value("Content-Type"), "application/json; charset=utf-8");
      EXPECT_EQ(MaskTimes(response->body), ToolJson(address, c.tool_flags));
    }
  }
  // The comparisons above would also hold if server and tool were wrong in the same way, so one
  // record is checked against fixed values. Without the english parameter the organization is the
  // Japanese one.
  const auto found = nlohmann::json::parse(client.Get("/api/v1/lookup?address=192.41.192.1")->body);
  EXPECT_EQ(found["status"], "OK");
  EXPECT_EQ(found["organization"], kOrgJapanese);
}

// With port 43 closed, a server started with --transport auto answers
// over RDAP and its records say so; port 43's say "whois".
TEST_F(ServeTest, RecordsSayWhichTransportAnswered) {
  const std::string folder = home_.path().string();
  const TestCertificates certificates({"IP:127.0.0.1"}, folder);
  FakeHttpsServer rdap(certificates);
  const std::string answer = ReadTestData("rdap/ripe/ipwhois-62.239.237.1.json");
  // The handler holds its own copy of the answer. Any path but the expected one gets 404, so a
  // wrongly built URL shows up as a failed lookup.
  rdap.SetHandler([answer](std::string_view path) {
    return path == "/ip/62.239.237.1" ? HttpsReply::Json(answer)
                                      : HttpsReply::Json(R"({"errorCode": 404})", 404);
  });
  const std::string bootstrap = folder + "/bootstrap.json";
  std::ofstream(bootstrap) << R"({"services": [[["0.0.0.0/0"], [")" << rdap.base_url()
                           << R"("]]]})";
  // A single attempt and a timeout of 2 keep the closed WHOIS ports from holding up the lookup for
  // long.
  std::vector<std::string> closed = {"--timeout", "2", "--attempts", "1", "--transport", "auto",
                                     "--rdap-bootstrap", bootstrap, "--rdap-ca-file",
                                     certificates.ca_file};
  const std::uint16_t refusing = RefusingPort();
  // Each registry is pointed at the refusing port. One left out could still answer over WHOIS, and
  // the record would no longer prove the change of transport.
  for (const std::string_view registry : kRegistries) {
    closed.push_back("--server");
    closed.push_back(std::string(registry) + "=127.0.0.1:" + std::to_string(refusing));
  }
  {
    // The inner block ends this server's life before the second one starts.
    auto serve = Start(closed);
    const nlohmann::json record = LookupRecord(*serve, "62.239.237.1");
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["status"], "OK");
    EXPECT_EQ(record["organization_en"], "UDC");
    EXPECT_EQ(record["country_code"], "GB");
    EXPECT_EQ(record["transport"], "rdap");
  }
  auto serve = Start();
  EXPECT_EQ(LookupRecord(*serve, kFound)["transport"], "whois");
  // One request in total: the first server asked once, and the second, answered over WHOIS, did
  // not ask RDAP at all.
  EXPECT_EQ(rdap.paths().size(), 1U);
}

// An AS number is a text like any other: the same record as the tool's,
// and digits alone only for a server started with --asn.
TEST_F(ServeTest, AnAsNumberIsLookedUpAsTheToolLooksItUp) {
  // Only the exact query AS2497 finds the record. Bare digits would get the no-match reply, so the
  // --asn case passes only if the server puts the AS in front before asking.
  server(0).SetHandler([as = Iso2022Jp(ReadTestData("made-up/jpnic-AS2497-ja.txt"))](
                           std::string_view query) {
    return query == "AS2497" ? Reply::Send(as) : Reply::Send("No match!!\r\n");
  });
  struct Case {
    std::vector<std::string> flags;
    std::string text;
    std::string status;
  };
  for (const Case& c : {Case{{}, "AS2497", "OK"}, Case{{}, "2497", "Invalid Address"},
                        Case{{"--asn"}, "2497", "OK"}}) {
    SCOPED_TRACE(c.text);
    // The flags are start options, so each case runs a server of its own. The tool gets the same
    // flags below, so that both read the digits alike.
    auto serve = Start(c.flags);
    auto client = serve->Client();
    const auto response = client.Get("/api/v1/lookup?address=" + QueryText(c.text));
    ASSERT_TRUE(response);
    EXPECT_EQ(MaskTimes(response->body), ToolJson(c.text, c.flags));
    const auto record = nlohmann::json::parse(response->body);
    EXPECT_EQ(record["status"], c.status);
    // The refused text has no organization to compare, so only found records are checked for it.
    if (c.status == "OK") {
      EXPECT_EQ(record["organization"], "株式会社インターネットイニシアティブ");
    }
  }
}

TEST_F(ServeTest, BatchStreamsJsonLinesInInputOrder) {
  auto serve = Start();
  auto client = serve->Client();
  // kFound stands twice on purpose: a repeated address gets a line of its own each time and is not
  // merged. The list also mixes a text that is no address into the batch, which must not stop the
  // lines after it.
  const std::vector<std::string> addresses = {std::string(kSlow), "10.9.8.7", std::string(kFound),
                                              "bad", std::string(kFound)};
  const auto response = client.Post("/api/v1/lookups?logs=1", nlohmann::json(addresses).dump(),
                                    "application/json");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->get_header_value("Content-Type"), "application/x-ndjson; charset=utf-8");
  std::vector<std::string> lines;
  std::istringstream in(response->body);
  // getline drops the line end. It is put back because each line is compared whole with the tool's
  // record.
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  // This must stop the test on a mismatch, since the loop below indexes lines by the positions of
  // addresses.
  ASSERT_EQ(lines.size(), addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(MaskTimes(lines[i]), ToolJson(addresses[i], {"--logs"}));
  }

  // An empty list is a valid batch with nothing to report, not a bad request.
  ExpectOkWithoutBody(client.Post("/api/v1/lookups", "[]", "application/json"));
}

// A pasted text gives its distinct addresses in the order of the text, in
// the canonical form a lookup sends, as many as one batch takes.
TEST_F(ServeTest, ExtractGivesTheDistinctAddressesOfAText) {
  auto serve = Start();
  auto client = serve->Client();
  const std::string log =
      "Dec 31 00:01:02 gate sshd[812]: Failed password from 192.41.192.1 port 50022\n"
      "10.0.0.1 - - [31/Dec/2026:00:01:04 +0000] \"GET / HTTP/1.1\" 200 Chrome/120.0.0.0\n"
      "refused [2001:DB8:0::1]:443 then 192.41.192.1 again, 12:34:56\n";
  const auto response = client.Post("/api/v1/extract", nlohmann::json{{"text", log}}.dump(),
                                     "application/json");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  // The whole object is compared, so an extra key would fail too. The parentheses around the
  // expected value keep the preprocessor from splitting it at the commas inside the braces.
  EXPECT_EQ(nlohmann::json::parse(response->body),
            (nlohmann::json{{"addresses", {"192.41.192.1", "10.0.0.1", "2001:db8::1"}},
                            {"more", false}}));

  std::string many;
  for (int i = 0; i < 10001; ++i) {
    // The counter is spread over the first three octets, so all 10001 addresses differ. For i =
    // 9999 the octets are 10, 39 and 15, since 39 * 256 + 15 = 9999.
    many += std::to_string(10 + i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
            std::to_string(i % 256) + ".1 ";
  }
  const auto bounded = client.Post("/api/v1/extract", nlohmann::json{{"text", many}}.dump(),
                                   "application/json");
  ASSERT_TRUE(bounded);
  const auto found = nlohmann::json::parse(bounded->body);
  EXPECT_EQ(found["addresses"].size(), 10000U);
  EXPECT_EQ(found["addresses"].back(), "10.39.15.1");
  EXPECT_EQ(found["more"], true);
  // Here the exact bytes are compared, with the order of the keys and the closing newline.
  EXPECT_EQ(client.Post("/api/v1/extract", "{\"text\": \"\"}", "application/json")->body,
            "{\"addresses\":[],\"more\":false}\n");
  // The API's body rules hold here too.
  const auto plain = serve->Client().Post("/api/v1/extract", log, "text/plain");
  ASSERT_TRUE(plain);
  // The same log was accepted inside JSON above, so it is the content type that is refused, not
  // the text.
  EXPECT_EQ(plain->status, 415);
  EXPECT_THAT(plain->body, HasSubstr("application/json"));
}

// With --asn the text's AS words come too, after the addresses of their
// line; without it none.
TEST_F(ServeTest, ExtractFindsAsNumbersOnlyWithAsn) {
  // The first line names the AS number before the address, yet the address is listed first. In the
  // second line as2497 repeats AS2497 in lower case and is dropped, AS3333 is new, and the bare
  // 2497 is not taken even with --asn.
  const std::string log = "peer AS2497 from 192.41.192.1\nas2497 and AS3333 (2497)\n";
  for (const bool asn : {false, true}) {
    auto serve = Start(asn ? std::vector<std::string>{"--asn"} : std::vector<std::string>{});
    const auto response = serve->Client().Post(
        "/api/v1/extract", nlohmann::json{{"text", log}}.dump(), "application/json");
    ASSERT_TRUE(response);
    const std::vector<std::string> expected =
        asn ? std::vector<std::string>{"192.41.192.1", "AS2497", "AS3333"}
            : std::vector<std::string>{"192.41.192.1"};
    EXPECT_EQ(nlohmann::json::parse(response->body),
              (nlohmann::json{{"addresses", expected}, {"more", false}}));
  }
}

TEST_F(ServeTest, RefusesBadRequestsWithAJsonError) {
  auto serve = Start();
  auto client = serve->Client();
  std::string many = "[";
  // 10001 texts are one more than the 10000 that extract hands out for a batch. The body is only
  // 100011 bytes, so it is refused for its count with 400 and not for its size.
  for (int i = 0; i < 10001; ++i) many += std::string(i > 0 ? "," : "") + "\"1.2.3.4\"";
  many += "]";
  // The string is 1048586 characters long, just over 1 MiB. It expects 413, where bodies of
  // acceptable size with bad content expect 400.
  const std::string huge = "[\"" + std::string((1 << 20) + 10, 'x') + "\"]";
  struct Case {
    const char* method;
    std::string path;
    std::string body;
    int status;
    // The expected Allow header. A missing header reads as an empty string, so the cases without
    // one also check that none is sent.
    const char* allow;
  };
  // The statuses follow a pattern: 400 for bad parameters or bodies, 413 for size, 404 for unknown
  // paths and 405, with the allowed methods, for a known path. A short text that is no address
  // gets a record in a batch, but one of 256 characters makes the whole request fail.
  const std::vector<Case> cases = {
      {"GET", "/api/v1/lookup", "", 400, ""},
      {"GET", "/api/v1/lookup?address=1.2.3.4&address=5.6.7.8", "", 400, ""},
      {"GET", "/api/v1/lookup?address=1.2.3.4&logs=2", "", 400, ""},
      {"GET", "/api/v1/lookup?address=1.2.3.4&colour=red", "", 400, ""},
      {"POST", "/api/v1/lookups", "{\"address\":\"1.2.3.4\"}", 400, ""},
      {"POST", "/api/v1/lookups", "not json", 400, ""},
      {"POST", "/api/v1/lookups", "[\"1.2.3.4\", 7]", 400, ""},
      {"POST", "/api/v1/lookups", many, 400, ""},
      {"POST", "/api/v1/lookups?address=1.2.3.4", "[]", 400, ""},
      {"POST", "/api/v1/lookups", huge, 413, ""},
      {"POST", "/api/v1/lookups", "[[\"1.2.3.4\"]]", 400, ""},
      {"POST", "/api/v1/lookups", "[\"" + std::string(256, '1') + "\"]", 400, ""},
      {"POST", "/api/v1/lookups", "[\"1.2.3.4\"] []", 400, ""},
      {"GET", "/nothing/here", "", 404, ""},
      {"GET", "/api/v2/lookup?address=1.2.3.4", "", 404, ""},
      {"DELETE", "/api/v1/lookup?address=1.2.3.4", "", 405, "GET, HEAD"},
      {"POST", "/api/v1/lookup?address=1.2.3.4", "[]", 405, "GET, HEAD"},
      {"GET", "/api/v1/lookups", "", 405, "POST"},
      {"PUT", "/", "x", 405, "GET, HEAD"},
      {"POST", "/api/v1/extract", "[\"1.2.3.4\"]", 400, ""},
      {"POST", "/api/v1/extract", "{\"text\": 7}", 400, ""},
      {"POST", "/api/v1/extract", "{\"text\": \"1.2.3.4\", \"more\": 1}", 400, ""},
      {"POST", "/api/v1/extract?english=1", "{\"text\": \"1.2.3.4\"}", 400, ""},
      {"POST", "/api/v1/extract", "{\"text\": \"" + std::string((1 << 20) + 10, 'x') + "\"}",
       413, ""},
      {"GET", "/api/v1/extract", "", 405, "POST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path.substr(0, 60));
    // A client per case means a new connection, so a refusal that closes the connection cannot
    // disturb the next case.
    auto fresh = serve->Client();
    httplib::Request request;
    request.method = c.method;
    request.path = c.path;
    request.body = c.body;
    // The bodies are labelled as JSON so that they are refused for their content; without the
    // header the answer would be 415.
    if (!c.body.empty()) request.set_header("Content-Type", "application/json");
    const auto response = fresh.send(request);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->get_header_value("Allow"), c.allow);
    // With exceptions off, a body that is no JSON gives a discarded value. The next check then
    // fails and prints the body instead of the test ending in a throw.
    const auto body = nlohmann::json::parse(response->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << response->body;
    EXPECT_TRUE(body["error"].is_string());
  }
  // The server is still there for the next request.
  EXPECT_EQ(client.Get("/api/v1/lookup?address=192.41.192.1")->status, 200);
}

}  // namespace
}  // namespace ardelink::testing
