// `ardelink serve` against hostile clients: requests for other Host names
// (DNS rebinding), other sites' pages, bodies a browser sends without
// asking, framing a proxy may read otherwise, idle connections by the
// hundred and bodies built to blow up a parser. The built tool runs as a
// child process against the loopback fake registries; the test speaks raw
// HTTP to it.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "support/serve_fixture.h"

namespace ardelink::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The request's head up to its last header, then "Connection: close" so the
// server ends the exchange; "{host}" stands for the server's own Host.
std::string Closing(std::string_view head, std::string_view body = "") {
  return std::string(head) + "Connection: close\r\n\r\n" + std::string(body);
}

// The Host header is left out here so that a case can omit it, repeat it or give another one. The
// constants below are built from this one, so their order matters.
const std::string kLookup = "GET /api/v1/lookup?address=" + std::string(kFound) + " HTTP/1.1\r\n";
const std::string kLookupHere = kLookup + "Host: {host}\r\n";
const std::string kBatchBody = "[\"" + std::string(kFound) + "\"]";

// The caller gives the content type, and each header it passes must end with its own line break.
// The length is counted before the placeholders are filled in, so a body must not contain one.
std::string Batch(std::string_view headers, std::string_view body = kBatchBody) {
  return Closing("POST /api/v1/lookups HTTP/1.1\r\nHost: {host}\r\n" + std::string(headers) +
                     "Content-Length: " + std::to_string(body.size()) + "\r\n",
                 body);
}

// The body grows by whole entries of 15 characters, so it can end up slightly longer than asked:
// 4000 gives 2 + 267 * 15 = 4007.
std::string FormBody(std::size_t size) {
  std::string body = "q=";
  while (body.size() < size) body += "192.41.192.1%0A";
  return body;
}

// The statuses cover the whole exchange, not just the first answer. A single entry for a request
// with another one behind it means that the second was not served.
struct Hostile {
  const char* name;
  std::string request;
  std::vector<int> statuses;  // the answers, in order, before the server closed
  const char* says = "";      // part of the first answer's error
};

TEST_F(ServeTest, HostileRequestsGetTheirRefusal) {
  // A name without a port is allowed with any port, while Pinned.example:9 holds for port 9 alone.
  // Its capital letter checks that names are compared without regard to case.
  auto serve = Start({"--allow-host", "allowed.example", "--allow-host", "Pinned.example:9"});
  const std::string other_port = "127.0.0.1:" + std::to_string(serve->port() + 1);
  // A harmless request to put behind another one. If the server took the end of the first body
  // differently than intended, this one would be answered and a second status would appear.
  const std::string pipelined = Closing("GET /style.css HTTP/1.1\r\nHost: {host}\r\n");
  // The accepted requests in the table are the counterweight to the refused ones: they keep a
  // server that refuses everything from passing. The last case matters most for the framing group,
  // since its two 200s show that a second request is served when the framing is good.
  const std::vector<Hostile> cases = {
      // Host: only the listening address's names, with its port, and --allow-host.
      {"no Host", Closing(kLookup), {400}, "Host"},
      {"two Hosts", Closing(kLookupHere + "Host: {host}\r\n"), {400}, "Host"},
      {"a rebinding name", Closing(kLookup + "Host: attacker.example:{port}\r\n"), {421}, "Host"},
      {"a name without port", Closing(kLookup + "Host: attacker.example\r\n"), {421}},
      {"another port", Closing(kLookup + "Host: " + other_port + "\r\n"), {421}},
      {"loopback without port", Closing(kLookup + "Host: 127.0.0.1\r\n"), {421}},
      {"localhost", Closing(kLookup + "Host: LocalHost:{port}\r\n"), {200}},
      {"IPv6 loopback", Closing(kLookup + "Host: [::1]:{port}\r\n"), {200}},
      {"allowed name", Closing(kLookup + "Host: allowed.example\r\n"), {200}},
      {"allowed name, any port", Closing(kLookup + "Host: allowed.example:8443\r\n"), {200}},
      {"pinned name", Closing(kLookup + "Host: pinned.example:9\r\n"), {200}},
      {"pinned name, other port", Closing(kLookup + "Host: pinned.example:10\r\n"), {421}},
      {"the page for another Host", Closing("GET / HTTP/1.1\r\nHost: attacker.example\r\n"), {421}},
      // Other sites' pages reach no lookup; this site's page and scripts do.
      {"cross-site", Closing(kLookupHere + "Sec-Fetch-Site: cross-site\r\n"), {403}, "site"},
      {"same-site", Closing(kLookupHere + "Sec-Fetch-Site: same-site\r\n"), {403}},
      {"same-origin", Closing(kLookupHere + "Sec-Fetch-Site: same-origin\r\n"), {200}},
      {"typed in", Closing(kLookupHere + "Sec-Fetch-Site: none\r\n"), {200}},
      {"other origin", Closing(kLookupHere + "Origin: http://attacker.example\r\n"), {403},
       "origin"},
      {"opaque origin", Closing(kLookupHere + "Origin: null\r\n"), {403}},
      {"origin on another port", Closing(kLookupHere + "Origin: http://" + other_port + "\r\n"),
       {403}},
      {"own origin", Closing(kLookupHere + "Origin: http://{host}\r\n"), {200}},
      {"text/plain from another site",
       Batch("Origin: http://attacker.example\r\nContent-Type: text/plain\r\n"), {403}},
      {"text/plain", Batch("Content-Type: text/plain\r\n"), {415}, "application/json"},
      {"no type", Batch(""), {415}, "application/json"},
      {"small form", Batch("Content-Type: application/x-www-form-urlencoded\r\n", FormBody(4000)),
       {415}, "application/json"},
      {"large form", Batch("Content-Type: application/x-www-form-urlencoded\r\n",
                           FormBody(143 * 1000)),
       {415}, "application/json"},
      {"JSON of this origin",
       Batch("Origin: http://{host}\r\nSec-Fetch-Site: same-origin\r\n"
             "Content-Type: application/json; charset=utf-8\r\n"),
       {200}},
      {"preflight",
       Closing("OPTIONS /api/v1/lookups HTTP/1.1\r\nHost: {host}\r\n"
               "Origin: http://attacker.example\r\nAccess-Control-Request-Method: POST\r\n"),
       {405}},
      {"a link from another site to the page",
       Closing("GET /?q=192.41.192.1 HTTP/1.1\r\nHost: {host}\r\nSec-Fetch-Site: cross-site\r\n"),
       {200}},
      // Framing that a proxy in front could read otherwise: 400, and nothing
      // after it on the connection is served.
      {"length and chunked",
       "POST /api/v1/lookups HTTP/1.1\r\nHost: {host}\r\nContent-Type: application/json\r\n"
       "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n[]\r\n0\r\n\r\n" + pipelined,
       {400}, "Content-Length"},
      {"two lengths",
       "POST /api/v1/lookups HTTP/1.1\r\nHost: {host}\r\nContent-Type: application/json\r\n"
       "Content-Length: 2\r\nContent-Length: 40\r\n\r\n[]" + pipelined,
       {400}, "Content-Length"},
      {"the same length twice",
       "POST /api/v1/lookups HTTP/1.1\r\nHost: {host}\r\nContent-Type: application/json\r\n"
       "Content-Length: 2\r\nContent-Length: 2\r\n\r\n[]" + pipelined,
       {400}},
      {"a length that is no number",
       "POST /api/v1/lookups HTTP/1.1\r\nHost: {host}\r\nContent-Type: application/json\r\n"
       "Content-Length: 2x\r\n\r\n[]" + pipelined,
       {400}},
      {"another encoding",
       "POST /api/v1/lookups HTTP/1.1\r\nHost: {host}\r\nContent-Type: application/json\r\n"
       "Transfer-Encoding: gzip, chunked\r\n\r\n2\r\n[]\r\n0\r\n\r\n" + pipelined,
       {400}, "chunked"},
      {"a length past the bound, unread",
       "POST /api/v1/lookups HTTP/1.1\r\nHost: {host}\r\nContent-Type: application/json\r\n"
       "Content-Length: 99999999999\r\n\r\n[]" + pipelined,
       {413}},
      {"a GET with a body that holds a request",
       kLookupHere + "Content-Length: " + std::to_string(pipelined.size()) + "\r\n\r\n" +
           pipelined,
       {400}, "body"},
      {"good chunks, then the next request",
       "POST /api/v1/lookups HTTP/1.1\r\nHost: {host}\r\nContent-Type: application/json\r\n"
       "Transfer-Encoding: chunked\r\n\r\n2\r\n[]\r\n0\r\n\r\n" + pipelined,
       {200, 200}},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    // The port is known only once the server runs, so the placeholders are filled in here and not
    // in the table.
    const std::string request = Replaced(Replaced(c.request, "{host}", HostOf(*serve)), "{port}",
                                         std::to_string(serve->port()));
    const std::string answer = RawExchange(*serve, request);
    EXPECT_THAT(StatusesOf(answer), ElementsAreArray(c.statuses)) << answer.substr(0, 400);
    // No answer may carry a CORS header, not even the one to the preflight, as such a header could
    // let another site's page read the records.
    EXPECT_THAT(answer, ::testing::Not(HasSubstr("Access-Control-")));
    if (c.statuses.front() >= 400) {
      const auto body_at = answer.find("\r\n\r\n");
      ASSERT_NE(body_at, std::string::npos);
      // Everything after the first blank line is parsed as one JSON value, so a second response
      // behind the refusal would make this fail as well.
      const auto error = nlohmann::json::parse(answer.substr(body_at + 4), nullptr, false);
      ASSERT_TRUE(error.is_object()) << answer;
      EXPECT_THAT(error["error"].get<std::string>(), HasSubstr(c.says));
      // The connection must close after a refusal; otherwise leftover bytes of the body could be
      // read as the next request.
      EXPECT_THAT(answer, HasSubstr("\r\nConnection: close\r\n"));
    }
  }
}

// Opening the link must give the page with its form and nothing more. Two addresses stand in the
// query, and the count over the fake registries has to stay at zero.
TEST_F(ServeTest, ASharedLinkLooksNothingUpByItself) {
  auto serve = Start();
  const std::string answer = RawExchange(
      *serve, Replaced(Closing("GET /?q=192.41.192.1,10.1.2.3 HTTP/1.1\r\nHost: {host}\r\n"
                               "Sec-Fetch-Site: cross-site\r\n"),
                       "{host}", HostOf(*serve)));
  EXPECT_THAT(StatusesOf(answer), ElementsAreArray({200}));
  EXPECT_THAT(answer, HasSubstr("id=\"lookup-form\""));
  EXPECT_EQ(QueriesSeen(), 0U);
}

// Idle clients by the hundred, new or kept alive after a request, hold no
// serving thread: every normal request is answered meanwhile, and each new
// idle one gets 408 at its header deadline.
TEST_F(ServeTest, IdleConnectionsLockNobodyOut) {
  // 16 connections stand against 100 kept-alive and 400 idle clients, so a server that tied a
  // serving thread to each open connection would have none left for the normal requests.
  auto serve = Start({"--header-timeout", "2", "--connections", "16"});
  // The vector keeps the clients, and with them their open connections, alive until the test ends.
  std::vector<httplib::Client> kept_alive;
  for (int i = 0; i < 100; ++i) {
    kept_alive.push_back(serve->Client());
    kept_alive.back().set_keep_alive(true);
    const auto response = kept_alive.back().Get("/style.css");
    ASSERT_TRUE(response);
    ASSERT_EQ(response->status, 200);
  }
  constexpr int kIdle = 400;
  std::vector<int> idle;
  const auto first_connected = Clock::now();
  // Only the request line is sent, without the blank line that ends the head, so the server keeps
  // waiting until the header deadline.
  const std::string line = "GET /api/v1/lookup?address=1.2.3.4 HTTP/1.1\r\n";
  for (int i = 0; i < kIdle; ++i) {
    const int sock = ConnectTo(*serve);
    ASSERT_GE(sock, 0);
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would end the whole test program.
    ASSERT_EQ(::send(sock, line.data(), line.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(line.size()));
    idle.push_back(sock);
  }
  std::vector<std::future<std::pair<int, milliseconds>>> normal;
  for (int i = 0; i < 20; ++i) {
    normal.push_back(std::async(std::launch::async, [&serve] {
      const auto asked = Clock::now();
      auto client = serve->Client(std::chrono::seconds(2));
      const auto response = client.Get("/api/v1/lookup?address=" + std::string(kFound));
      // A request without a response gives -1, so the failure is reported by the status check in
      // the main thread.
      return std::pair(response ? response->status : -1,
                       std::chrono::duration_cast<milliseconds>(Clock::now() - asked));
    }));
  }
  for (auto& request : normal) {
    const auto [status, took] = request.get();
    EXPECT_EQ(status, 200) << "after " << took.count() << " ms";
    EXPECT_LT(took, std::chrono::seconds(2));
  }
  // The first and the last connection stand for the rest. The long wait only bounds a hang; the
  // deadline itself is checked below.
  for (const int sock : {idle.front(), idle.back()}) {
    EXPECT_THAT(StatusesOf(ReadUntilClosed(sock, milliseconds(8000))), ElementsAreArray({408}));
  }
  // The deadlines must run side by side. If 16 threads each waited 2 seconds per idle client, 400
  // clients would take 25 rounds, or 50 seconds. The time starts before the first connection, so
  // the normal requests are included.
  EXPECT_LT(Clock::now() - first_connected, std::chrono::seconds(5));
  for (const int sock : idle) ::close(sock);
}

// Resident and peak memory of the server process, in bytes.
struct Memory {
  std::size_t resident = 0;
  std::size_t peak = 0;
};

// Reads the kernel's status file of the process. VmHWM is the highest resident size so far, so one
// reading after the load also covers the moments in between. If the file cannot be read, both
// values stay 0.
Memory MemoryOf(pid_t pid) {
  Memory memory;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The number follows the colon in units of 1024 bytes. stoull skips the blanks before it and
    // stops at the unit, so 2048 kB gives 2097152.
    const auto kib = [&line] { return std::stoull(line.substr(line.find(':') + 1)) * 1024; };
    if (line.starts_with("VmRSS:")) memory.resident = kib();
    if (line.starts_with("VmHWM:")) memory.peak = kib();
  }
  return memory;
}

TEST_F(ServeTest, BodyBombsCostTheirSizeAndGiveTheMemoryBack) {
  // The sanitizer's quarantine would keep every freed body a while: the
  // test measures the server's own use.
  const char* const given = std::getenv("ASAN_OPTIONS");
  // The old value is copied before setenv, which may make the pointer from getenv invalid. The new
  // settings are joined to it with a colon, so the options already given stay in force.
  const std::string asan = given == nullptr ? "" : given;
  ::setenv("ASAN_OPTIONS",
           (asan + (asan.empty() ? "" : ":") +
            "quarantine_size_mb=0:thread_local_quarantine_size_kb=0").c_str(), 1);
  // The child takes over the environment at its start, so the variable is set before this line and
  // can be put back right after it. A variable that was not set is removed again instead of being
  // left empty.
  auto serve = Start();
  if (given == nullptr) {
    ::unsetenv("ASAN_OPTIONS");
  } else {
    ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
  }
  // One lookup before the first reading, so that memory the server takes for its first request is
  // not counted as a leak.
  ASSERT_TRUE(LookupRecord(*serve, kFound).is_object());
  const Memory before = MemoryOf(serve->pid());

  std::string many_texts = "[";
  // 200000 short texts make a body of 800001 bytes: under 1 MiB, so it passes the size bound and
  // has to be refused for its count.
  for (int i = 0; i < 200000; ++i) many_texts += i > 0 ? ",\"a\"" : "\"a\"";
  many_texts += "]";
  // The first body is exactly 1 MiB of opening brackets. It expects 400 and not 413, so it is
  // within the size bound and reaches the point where its content is judged. It aims at nesting
  // depth, the second at the number of values.
  const std::vector<std::string> bombs = {std::string(1 << 20, '['), many_texts};
  for (const std::string& bomb : bombs) {
    std::vector<std::future<int>> posts;
    // 128 posts at once put up to 128 MiB of the first body in flight. The tasks refer to the bomb
    // of this round, so their results are collected before the round ends.
    for (int i = 0; i < 128; ++i) {
      posts.push_back(std::async(std::launch::async, [&serve, &bomb] {
        auto client = serve->Client(std::chrono::seconds(20));
        const auto response = client.Post("/api/v1/lookups", bomb, "application/json");
        return response ? response->status : -1;
      }));
    }
    for (auto& post : posts) EXPECT_EQ(post.get(), 400);
  }
  const Memory after = MemoryOf(serve->pid());
  // 300 MiB leaves room for the 128 bodies themselves, but not for parsed forms many times their
  // size.
  EXPECT_LT(after.peak, 300U << 20);
  // Up to 48 MiB above the first reading is tolerated; more would mean that the memory of the
  // refused bodies was not given back.
  EXPECT_LT(after.resident, before.resident + (48U << 20));
  std::cout << "resident before " << (before.resident >> 20) << " MiB, peak "
            << (after.peak >> 20) << " MiB, after " << (after.resident >> 20) << " MiB\n";
  // The server must still answer an ordinary lookup after 256 refused posts.
  ASSERT_TRUE(LookupRecord(*serve, kFound).is_object());
}

}  // namespace
}  // namespace ardelink::testing
