// `ardelink serve` end to end: the built tool runs as a child process (under
// the build's sanitizers) against seven loopback fake registries, and the
// test speaks HTTP to it.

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

#include "support/child_process.h"
#include "support/concurrency_gauge.h"
#include "support/fake_whois_server.h"
#include "support/loopback_address.h"
#include "support/reply_fixture.h"
#include "support/tool_home.h"

namespace ardelink::testing {
namespace {

using std::chrono::milliseconds;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Clock = std::chrono::steady_clock;

// SetUp skips the test when this is empty, so a build without the tool reports skips instead of
// failures.
constexpr std::string_view kToolPath = ARDELINK_TOOL_PATH;

constexpr std::array<std::string_view, 7> kRegistries = {"jpnic", "krnic",  "apnic", "arin",
                                                         "ripe",  "lacnic", "radb"};
constexpr std::string_view kJapaneseReplyFile =
    "real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin";
constexpr std::string_view kFound = "192.41.192.1";
constexpr std::string_view kSlow = "192.41.192.9";  // JPNIC answers it after a pause
constexpr std::string_view kOrgJapanese =
    "社団法人 日本ネットワークインフォメーションセンター";

// The server as a child process: started with --listen 127.0.0.1:0, its
// port read from the line it prints; SIGTERM and a bounded wait at the end.
class ServeProcess {
 public:
  // Returns once the child has printed its first line, has closed its output, or 20 seconds have
  // passed. It reports no failure itself: port() stays 0, and callers check for that.
  explicit ServeProcess(const std::vector<std::string>& arguments) {
    int out[2];
    // Close-on-exec applies to both pipe ends, but not to the copy that dup2 puts on the child's
    // stdout. The new program therefore holds just that one copy.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    // The process id keeps test processes that run side by side apart, and the counter does so for
    // several servers within one process.
    error_path_ = std::filesystem::temp_directory_path() /
                  ("ardelink-serve-" + std::to_string(::getpid()) + "-" +
                   std::to_string(counter_++) + ".err");
    std::vector<std::string> strings{std::string(kToolPath), "serve", "--listen", "127.0.0.1:0"};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    // These pointers lead into `strings`, which must not change from here until execv. All memory
    // is allocated before the fork, so the child makes nothing but plain system calls between fork
    // and exec.
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string error_file = error_path_.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      // Standard error goes to a file and not a pipe, so the server can't block on a full pipe
      // that nobody reads, and the text can still be read after the exit.
      const int err = ::open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) ::dup2(err, STDERR_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // The first line says where it listens.
    std::string line;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // The line may come in pieces, so reads are joined until a newline shows up. The 200 ms poll
    // lets the loop look at the deadline even when nothing arrives.
    while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
      pollfd fd{out[0], POLLIN, 0};
      if (::poll(&fd, 1, 200) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      // A read of 0 means that the child has gone or closed its stdout. It can be seen because the
      // parent closed its own write end above, and it ends the wait early.
      if (n <= 0) break;
      line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    first_line_ = line;
    const auto colon = line.rfind(':');
    if (colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 1);
  }

  // Every server must stop cleanly: a sanitizer's report makes the exit
  // status other than 0.
  ~ServeProcess() {
    // A set exit_status_ means that Wait has already reaped the child. Its process id may then
    // belong to another process, so it must not be signalled or waited for again.
    if (pid_ > 0 && !exit_status_) {
      const int status = Stop();
      EXPECT_EQ(status, 0) << StandardError();
    }
    // The overload with an error code does not throw for a file that can't be removed, which
    // matters in a destructor.
    std::error_code ignored;
    std::filesystem::remove(error_path_, ignored);
  }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& first_line() const { return first_line_; }

  // Each call gives a separate client with its own connection. The 30 second read limit leaves
  // room for several of JPNIC's 1.5 second pauses in a row.
  httplib::Client Client(std::chrono::seconds read_limit = std::chrono::seconds(30)) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(read_limit);
    client.set_connection_timeout(std::chrono::seconds(5));
    return client;
  }

  void Signal(int signal_number) const { ::kill(pid_, signal_number); }

  // Sends SIGTERM and waits for the exit; the exit status, or -1 when the
  // process had to be killed.
  int Stop(milliseconds limit = milliseconds(20000)) {
    Signal(SIGTERM);
    return Wait(limit);
  }

  // Looks for the exit every 20 ms without blocking. A child ended by a signal gives -1, the same
  // as one that outlived the limit and was killed here. Either way the child is reaped and
  // exit_status_ is set, so the destructor does not stop it a second time.
  int Wait(milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < deadline) {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return *exit_status_;
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    exit_status_ = -1;
    return -1;
  }

  // Reads the file afresh on each call, so it works while the server runs as well as after Stop.
  // Text is sure to be complete only after the exit, and the destructor removes the file.
  std::string StandardError() const {
    std::ifstream in(error_path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  static inline int counter_ = 0;
  // Stays -1 when no child could be started; the destructor then has nothing to stop.
  pid_t pid_ = -1;
  int port_ = 0;
  std::string first_line_;
  std::filesystem::path error_path_;
  // Empty until Wait has reaped the child.
  std::optional<int> exit_status_;
};

// Every test gets seven new fake registries and a new home folder, so query counts and kept
// answers start from nothing. A test may replace a registry's replies, then starts a server with
// Start or StartCaching and compares its HTTP answers with ToolJson or with the queries the
// registries saw.
class ServeTest : public ::testing::Test {
 protected:
  // Ignoring SIGPIPE turns a write to a closed connection into an error return instead of the end
  // of the test process. The setting passes through fork and exec, so the server starts with it
  // too.
  void SetUp() override {
    if (kToolPath.empty()) GTEST_SKIP() << "the tool is not built";
    ::signal(SIGPIPE, SIG_IGN);
    ASSERT_FALSE(home_.path().empty());
    KeepToolCacheIn(home_.path());
    // Each registry has a loopback address of its own, and its port is read back from the object
    // when the arguments are built.
    for (std::size_t i = 0; i < kRegistries.size(); ++i) {
      servers_.push_back(std::make_unique<FakeWhoisServer>("127.0.0." + std::to_string(i + 2)));
    }
    // Starts at 1 because JPNIC, at 0, gets its handler from AnswerJapanese below. The replies for
    // 3 and 6 that follow replace the general one set here, as those registries word a missing
    // entry differently.
    for (std::size_t i = 1; i < kRegistries.size(); ++i) {
      server(i).AlwaysReply(Reply::Send("% No entries found for this query.\r\n"));
    }
    server(3).AlwaysReply(Reply::Send("No match found for the query.\r\n"));
    server(6).AlwaysReply(
        Reply::Send(ReadTestData("real/radb/netology-192.168.0.107-no-entries.txt")));
    AnswerJapanese(ReadTestData(kJapaneseReplyFile));
  }

  FakeWhoisServer& server(std::size_t i) { return *servers_[i]; }

  // JPNIC answers `found` for kFound and kSlow (the second after a pause)
  // and "No match!!" for anything else.
  void AnswerJapanese(std::string found, milliseconds slow_pause = milliseconds(1500)) {
    // The banner is the part of the reply before "Network Information", and it is put in front of
    // "No match!!" so that a miss begins like a real answer. Without that text in `found`, find
    // gives npos and the whole reply would become the banner.
    const std::string banner = found.substr(0, found.find("Network Information"));
    // The handler holds its own copies of the strings, since it is called long after this method
    // has returned.
    server(0).SetHandler([found, slow_pause, no_match = banner + "No match!!\r\n"](std::string_view query) {
      if (query == kFound) return Reply::Send(found);
      if (query == kSlow) return Reply::Chunked(found, {0}, slow_pause);
      return Reply::Send(no_match);
    });
  }

  // Gives one "--server name=host:port" pair for each registry, so that no query leaves the
  // machine, and then the caller's options. The word "serve" is not included: ServeProcess adds
  // it, and ToolJson runs the tool without it.
  std::vector<std::string> ServerArguments(std::vector<std::string> more = {}) {
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < kRegistries.size(); ++i) {
      arguments.push_back("--server");
      arguments.push_back(std::string(kRegistries[i]) + "=" + server(i).host() + ":" +
                          std::to_string(server(i).port()));
    }
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }

  // A server that asks the registries every time, as the tool does with
  // --no-cache, so that its records compare with the tool's.
  std::unique_ptr<ServeProcess> Start(std::vector<std::string> more = {}) {
    more.insert(more.begin(), "--no-cache");
    return StartCaching(std::move(more));
  }

  // A server with the answer cache the options give (by default the one
  // under this test's folder).
  std::unique_ptr<ServeProcess> StartCaching(std::vector<std::string> more = {}) {
    // A failed start is reported but the process is still returned, because ASSERT can't be used
    // in a function that returns a value.
    auto process = std::make_unique<ServeProcess>(ServerArguments(std::move(more)));
    EXPECT_GT(process->port(), 0) << process->first_line() << process->StandardError();
    return process;
  }

  // Callers compare this sum before and after a lookup: an unchanged number shows that no registry
  // was asked.
  std::size_t QueriesSeen() const {
    std::size_t seen = 0;
    for (const auto& registry : servers_) seen += registry->Queries().size();
    return seen;
  }

  // What the tool prints for the address with --format json, asking the
  // registries as the server does; answer times as "TIME".
  std::string ToolJson(std::string_view address, std::vector<std::string> flags) {
    ChildRun run;
    run.arguments = ServerArguments(std::move(flags));
    run.arguments.push_back("--no-cache");
    run.arguments.push_back("--format");
    run.arguments.push_back("json");
    run.arguments.push_back(std::string(address));
    return MaskTimes(RunChild(std::string(kToolPath), run).standard_output);
  }

  // Members are destroyed in reverse order, so the registries go before the folder. A ServeProcess
  // local to a test body has been stopped before either.
  TemporaryFolder home_;
  std::vector<std::unique_ptr<FakeWhoisServer>> servers_;
};

// Percent-encodes everything but letters, digits and dots.
std::string QueryText(std::string_view text) {
  std::string out;
  // The character must be unsigned: isalnum is undefined for the negative values that a plain char
  // can hold for bytes above 127.
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '.') {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two hex digits and the final zero. "not an address" becomes
      // "not%20an%20address".
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

// ASSERT leaves just this helper, but that is enough to keep a failed request from being
// dereferenced.
void ExpectOkWithoutBody(const httplib::Result& response) {
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_TRUE(response->body.empty());
}

// Besides its type and a known piece of its text, each file must carry the headers that limit
// scripts to the server's own and forbid the browser to guess the content type.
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

// Five sets of options with three addresses each must give the same bytes as the command line
// tool. The options accept both 1 and true, and 0 must equal leaving them out.
TEST_F(ServeTest, OneLookupGivesTheToolsJsonRecord) {
  auto serve = Start();
  auto client = serve->Client();
  struct Case {
    std::string query;
    std::vector<std::string> tool_flags;
  };
  for (const Case& c : {Case{"", {}}, Case{"&english=1", {"--english"}},
                        Case{"&logs=1", {"--logs"}},
                        Case{"&english=true&logs=true", {"--english", "--logs"}},
                        Case{"&english=0&logs=0", {}}}) {
    // A found address, one that no registry knows, and text that is no address. The last also gets
    // status 200, as the trouble is told in the record and not by HTTP.
    for (const std::string_view address : {kFound, std::string_view("10.9.8.7"),
                                           std::string_view("not an address")}) {
      SCOPED_TRACE(std::string(address) + c.query);
      const auto response = client.Get("/api/v1/lookup?address=" +
                                       QueryText(address) + c.query);
      ASSERT_TRUE(response);
      EXPECT_EQ(response->status, 200);
      EXPECT_EQ(response->get_header_value("Content-Type"), "application/json; charset=utf-8");
      EXPECT_EQ(MaskTimes(response->body), ToolJson(address, c.tool_flags));
    }
  }
  // The comparison above would also pass if tool and server were wrong in the same way, so the
  // record's values are checked once by themselves.
  const auto found = nlohmann::json::parse(client.Get("/api/v1/lookup?address=192.41.192.1")->body);
  EXPECT_EQ(found["status"], "OK");
  EXPECT_EQ(found["organization"], kOrgJapanese);
}

TEST_F(ServeTest, BatchStreamsJsonLinesInInputOrder) {
  auto serve = Start();
  auto client = serve->Client();
  // The slow address comes first, so the quick ones behind it are ready earlier and must still be
  // written after it. kFound appears twice and must get two lines.
  const std::vector<std::string> addresses = {std::string(kSlow), "10.9.8.7", std::string(kFound),
                                              "bad", std::string(kFound)};
  const auto response = client.Post("/api/v1/lookups?logs=1", nlohmann::json(addresses).dump(),
                                    "application/json");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->get_header_value("Content-Type"), "application/x-ndjson; charset=utf-8");
  std::vector<std::string> lines;
  std::istringstream in(response->body);
  // getline drops the newline, and it is put back because the tool's output ends with one.
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  ASSERT_EQ(lines.size(), addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(MaskTimes(lines[i]), ToolJson(addresses[i], {"--logs"}));
  }

  // An empty list is a valid batch: it gives status 200 and no lines.
  ExpectOkWithoutBody(client.Post("/api/v1/lookups", "[]", "application/json"));
}

TEST_F(ServeTest, RefusesBadRequestsWithAJsonError) {
  auto serve = Start();
  auto client = serve->Client();
  // 10001 addresses make about 100 KB, far below the size of `huge`, so this body is refused for
  // its count. `huge` holds a single string a little over 1 MiB and is refused for its size.
  std::string many = "[";
  for (int i = 0; i < 10001; ++i) many += std::string(i > 0 ? "," : "") + "\"1.2.3.4\"";
  many += "]";
  const std::string huge = "[\"" + std::string((1 << 20) + 10, 'x') + "\"]";
  struct Case {
    const char* method;
    std::string path;
    std::string body;
    int status;
    const char* allow;
  };
  // A known path with bad parameters or a bad body gives 400, a body that is too large 413, an
  // unknown path 404, and a known path with the wrong method 405. Only the last names the
  // permitted methods in Allow.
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
      {"GET", "/nothing/here", "", 404, ""},
      {"GET", "/api/v2/lookup?address=1.2.3.4", "", 404, ""},
      {"DELETE", "/api/v1/lookup?address=1.2.3.4", "", 405, "GET, HEAD"},
      {"POST", "/api/v1/lookup?address=1.2.3.4", "[]", 405, "GET, HEAD"},
      {"GET", "/api/v1/lookups", "", 405, "POST"},
      {"PUT", "/", "x", 405, "GET, HEAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path.substr(0, 60));
    // A new connection for each case keeps one that the server closes after a refusal from
    // upsetting the next case.
    auto fresh = serve->Client();
    httplib::Request request;
    request.method = c.method;
    request.path = c.path;
    request.body = c.body;
    if (!c.body.empty()) request.set_header("Content-Type", "application/json");
    const auto response = fresh.send(request);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    // A missing header reads as an empty string, so the cases with "" also check that no Allow
    // value is sent.
    EXPECT_EQ(response->get_header_value("Allow"), c.allow);
    // With false as the last argument, text that is not JSON gives a discarded value instead of an
    // exception, and the next check then shows the body.
    const auto body = nlohmann::json::parse(response->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << response->body;
    EXPECT_TRUE(body["error"].is_string());
  }
  // The server is still there for the next request.
  EXPECT_EQ(client.Get("/api/v1/lookup?address=192.41.192.1")->status, 200);
}

// A request for the slow address, answered when JPNIC's pause is over.
std::future<httplib::Result> SlowLookup(const ServeProcess& serve) {
  // The task keeps a reference to the server, which must outlive it. A future from std::async
  // waits in its destructor, so it is enough to declare the server before the futures.
  return std::async(std::launch::async, [&serve] {
    auto client = serve.Client();
    return client.Get("/api/v1/lookup?address=" + std::string(kSlow));
  });
}

TEST_F(ServeTest, OverloadGetsQuick503sAndEveryOtherRequestItsRecord) {
  // One lookup at a time and one waiting; two connections served, two
  // waiting; the rest is refused at once.
  auto serve = Start({"--jobs", "1", "--queue", "1", "--connections", "2"});
  std::vector<std::future<httplib::Result>> requests;
  // Twelve requests on separate connections are far more than the two served and two waiting, and
  // each served lookup lasts 1.5 seconds, so the places stay taken while the others arrive.
  for (int i = 0; i < 12; ++i) requests.push_back(SlowLookup(*serve));
  int records = 0;
  int refusals = 0;
  for (auto& request : requests) {
    const auto response = request.get();
    // A refused request must get a real HTTP answer, not just a dropped connection.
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
  // How many get through depends on the order of arrival, so the bounds are loose; the sum shows
  // that none got any other outcome.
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
  const std::string request = "GET /api/v1/lookup?address=1.2.3.4 HTTP/1.1\r\nHost: x\r\nX-Slow: ";
  // The request is 62 bytes and 40 more follow. At 300 ms each, an uncut connection would last
  // about 30 seconds, against the one second limit and the 8 seconds allowed below.
  for (std::size_t i = 0; i < request.size() + 40 && !closed; ++i) {
    // The extra bytes only lengthen the X-Slow value. The blank line that ends the headers never
    // comes, so the request is never complete.
    const char c = i < request.size() ? request[i] : 'y';
    if (::send(sock, &c, 1, MSG_NOSIGNAL) != 1) closed = true;
    pollfd fd{sock, POLLIN, 0};
    // The poll is also the pause between two bytes. It returns at once when the server answers or
    // closes.
    if (::poll(&fd, 1, 300) > 0) {
      char buffer[512];
      // Zero is an orderly close and a negative result a reset. Bytes of an answer are thrown
      // away, and the loop goes on until the close.
      if (::recv(sock, buffer, sizeof buffer, 0) <= 0) closed = true;
    }
  }
  ::close(sock);
  EXPECT_TRUE(closed);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(8));
}

// Waits until JPNIC has had `count` queries for the slow address.
void AwaitSlowQueries(const FakeWhoisServer& jpnic, std::size_t count) {
  // Counts all queries since the registry started, so a second wait needs a higher number. After
  // 10 seconds it returns without a failure and leaves it to the caller's checks to notice.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    std::size_t seen = 0;
    for (const std::string& query : jpnic.Queries()) seen += query == kSlow ? 1 : 0;
    if (seen >= count) return;
    std::this_thread::sleep_for(milliseconds(10));
  }
}

TEST_F(ServeTest, SigtermFinishesLookupsInProgressAndCancelsTheQueued) {
  auto serve = Start({"--jobs", "2"});
  auto in_progress = SlowLookup(*serve);
  // The single lookup must hold its worker before the batch comes, or the
  // batch's quick lookups could take that worker and finish.
  AwaitSlowQueries(server(0), 1);
  // A batch whose first lookup runs beside it and whose second waits.
  auto batch = std::async(std::launch::async, [&serve] {
    auto client = serve->Client();
    // The two addresses behind the slow one can't start while both workers are busy.
    const std::string body = nlohmann::json({kSlow, kFound, kFound}).dump();
    return client.Post("/api/v1/lookups", body, "application/json");
  });
  // The second slow query is the batch's first lookup, so from here on both workers are held.
  AwaitSlowQueries(server(0), 2);
  auto queued = SlowLookup(*serve);
  // Gives the third request time to reach the queue, and is short enough that the 1.5 second
  // pauses are still running when SIGTERM comes.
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

TEST_F(ServeTest, AClientThatLeavesInTheMiddleOfABatchCostsNothingMore) {
  auto serve = Start({"--jobs", "2"});
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address =
      LoopbackAddress("127.0.0.1", static_cast<std::uint16_t>(serve->port()));
  ASSERT_EQ(::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Records go out in input order, so the slow first address holds back the other 199. The client
  // can leave before any record is written.
  std::vector<std::string> addresses(200, std::string(kFound));
  addresses.front() = kSlow;
  const std::string body = nlohmann::json(addresses).dump();
  const std::string request = "POST /api/v1/lookups HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  ASSERT_EQ(::send(sock, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  // Without this wait, the socket could close before the server had begun the batch, and the test
  // would prove nothing.
  AwaitSlowQueries(server(0), 1);
  ::close(sock);
  // The stream stops at its next write; the server goes on serving.
  auto client = serve->Client();
  const auto response = client.Get("/api/v1/lookup?address=" + std::string(kFound));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  // Counted after the single lookup was answered. The 2.5 seconds that follow are longer than the
  // slow pause, so a batch that was still alive would go on through its 200 addresses and pass the
  // margin of 16.
  const std::size_t asked = server(0).Queries().size();
  std::this_thread::sleep_for(milliseconds(2500));
  EXPECT_LE(server(0).Queries().size(), asked + 16);  // at most the lookups already queued
}

// Any failure gives a JSON null, which the callers find with is_object. The address is not
// encoded, so it must consist of characters that a URL may hold, and `query` has to begin with
// "&".
nlohmann::json LookupRecord(const ServeProcess& serve, std::string_view address,
                            std::string_view query = "") {
  auto client = serve.Client();
  const auto response =
      client.Get("/api/v1/lookup?address=" + std::string(address) + std::string(query));
  if (!response || response->status != 200) return nullptr;
  return nlohmann::json::parse(response->body);
}

TEST_F(ServeTest, AnAddressInsideAKeptRangeIsAnsweredFromTheCache) {
  const std::string file = (home_.path() / "own.sqlite").string();
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    bool kept_by_the_tool;  // the tool looked kFound up before the server started
    bool first_cached;
    bool second_cached;
  };
  // With --refresh the tool's kept answer is passed over, but the answer fetched by the first
  // lookup serves the second. With --max-age 0s even that one is too old, so both lookups ask the
  // registries.
  const std::vector<Case> cases = {
      {"default file", {}, false, false, true},
      {"--cache", {"--cache", file}, false, false, true},
      {"the tool's answer", {"--cache", file}, true, true, true},
      {"--refresh", {"--cache", file, "--refresh"}, true, false, true},
      {"--max-age 0s", {"--cache", file, "--max-age", "0s"}, true, false, false},
      {"--no-cache", {"--no-cache"}, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both the default cache and the named file go, so that no case finds an answer kept by the
    // one before. The previous server has already stopped at the end of its round.
    std::filesystem::remove_all(home_.path() / "xdg");
    std::filesystem::remove(file);
    if (c.kept_by_the_tool) {
      ChildRun run;
      run.arguments = ServerArguments({"--cache", file, std::string(kFound)});
      ASSERT_EQ(RunChild(std::string(kToolPath), run).exit_status, 0);
    }
    auto serve = StartCaching(c.flags);
    // Taken after the tool's own run, whose queries must not count as the server's.
    std::size_t before = QueriesSeen();
    const auto first = LookupRecord(*serve, kFound);
    ASSERT_TRUE(first.is_object());
    EXPECT_EQ(first["cached"], c.first_cached);
    // The record's word is checked against the registries: "cached" must be true exactly when no
    // new query was seen.
    EXPECT_EQ(QueriesSeen() > before, !c.first_cached);
    // Another address of the same /24, which JPNIC would not know.
    before = QueriesSeen();
    // The options differ from the first lookup's, so a hit shows that the kept answer can still
    // give the English name and the logs, not just the record made for the first request.
    const auto second = LookupRecord(*serve, "192.41.192.200", "&english=1&logs=1");
    ASSERT_TRUE(second.is_object());
    EXPECT_EQ(second["cached"], c.second_cached);
    EXPECT_EQ(QueriesSeen() > before, !c.second_cached);
    // Without a cache hit there is nothing more to compare, as the fake JPNIC answers "No match!!"
    // for this address.
    if (c.second_cached) {
      EXPECT_EQ(second["status"], "OK");
      EXPECT_EQ(second["address"], "192.41.192.200");
      EXPECT_EQ(second["organization"], "Japan Network Information Center");
      EXPECT_EQ(second["range_start"], "192.41.192.0");
      EXPECT_EQ(second["answered_at"], first["answered_at"]);
      EXPECT_THAT(second["whois_logs"].get<std::string>(), HasSubstr("JPNICNET"));
    }
  }
}

TEST_F(ServeTest, ADamagedCacheIsToldOnceAndTheServerGoesOnWithoutIt) {
  const auto file = home_.path() / "damaged.sqlite";
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // server opens it.
  std::ofstream(file) << std::string(8192, 'x');
  auto serve = StartCaching({"--cache", file.string()});
  for (int i = 0; i < 2; ++i) {
    const auto record = LookupRecord(*serve, kFound);
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["status"], "OK");
    EXPECT_EQ(record["cached"], false);
  }
  // One query for each of the two lookups: nothing was kept between them.
  EXPECT_EQ(server(0).Queries().size(), 2U);
  EXPECT_EQ(serve->Stop(), 0);
  const std::string errors = serve->StandardError();
  const std::string warning = "ardelink serve: warning: no answer cache in this run: ";
  EXPECT_THAT(errors, HasSubstr(warning));
  // The first and last places being the same means that the warning stands there once. The check
  // before it rules out that both are npos.
  EXPECT_EQ(errors.find(warning), errors.rfind(warning));
}

TEST_F(ServeTest, PerServerBoundsTheQueriesOfAllRequests) {
  // JPNIC holds each query until three are open, or 300 ms.
  ConcurrencyGauge gauge(3, milliseconds(300));
  // The handler refers to a local object, while the registry outlives this test body. That works
  // because the server is declared after the gauge and so is stopped before it goes.
  server(0).SetHandler([&gauge](std::string_view) {
    return gauge.Handle(Reply::Send("No match!!\r\n"));
  });
  // Four workers could put four queries to JPNIC at once, so it must be --per-server that holds
  // them to one. The four addresses differ, and each needs a query of its own.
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

TEST_F(ServeTest, ListeningBeyondLoopbackWarnsOnce) {
  ServeProcess loopback(ServerArguments());
  ASSERT_GT(loopback.port(), 0);
  EXPECT_THAT(loopback.first_line(), StartsWith("ardelink serve: listening on http://127.0.0.1:"));
  // The server is stopped first, so that the absence of a warning is judged on its complete
  // output.
  EXPECT_EQ(loopback.Stop(), 0);
  EXPECT_THAT(loopback.StandardError(), ::testing::Not(HasSubstr("warning")));

  std::vector<std::string> arguments = ServerArguments({"--listen", "0.0.0.0:0"});
  ServeProcess wide(arguments);
  ASSERT_GT(wide.port(), 0);
  EXPECT_EQ(wide.Stop(), 0);
  EXPECT_THAT(wide.StandardError(), HasSubstr("warning: listening on 0.0.0.0"));
  EXPECT_THAT(wide.StandardError(), HasSubstr("no authentication"));
}

TEST_F(ServeTest, UsageErrorsExitWith64) {
  // The first list names its type because the compiler can't work it out from nested braces. The
  // cases are a stray argument, an address without a port, a port above 65535, a queue of zero, an
  // option without its value and an unknown option.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"serve", "1.2.3.4"}, {"serve", "--listen", "nowhere"},
        {"serve", "--listen", "127.0.0.1:70000"}, {"serve", "--queue", "0"},
        {"serve", "--connections"}, {"serve", "--no-such-option"}}) {
    SCOPED_TRACE(arguments[1]);
    ChildRun run;
    run.arguments = arguments;
    const ChildResult result = RunChild(std::string(kToolPath), run);
    EXPECT_EQ(result.exit_status, 64);
    EXPECT_THAT(result.standard_error, StartsWith("ardelink"));
  }
}

// The server is a program of its own that the tool looks for in its own folder. A copy of the tool
// in an otherwise empty folder can't find it and must say which program is missing.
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
  // Removed before the checks, so the folder also goes when they fail.
  std::filesystem::remove_all(folder);
  EXPECT_EQ(result.exit_status, 71);
  EXPECT_THAT(result.standard_error, HasSubstr("ardelink: cannot run "));
  EXPECT_THAT(result.standard_error, HasSubstr("ardelink-serve"));
}

}  // namespace
}  // namespace ardelink::testing
