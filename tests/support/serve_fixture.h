#ifndef ARDELINK_TESTS_SUPPORT_SERVE_FIXTURE_H
#define ARDELINK_TESTS_SUPPORT_SERVE_FIXTURE_H

// The suites of `ardelink serve`: seven loopback WHOIS servers (JPNIC holds
// 192.41.192.1 and answers 192.41.192.9 after a pause), the server as a
// child process of the built tool, and HTTP to it. The suite defines
// ARDELINK_TOOL_PATH, empty when the tool is not built.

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

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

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
  explicit ServeProcess(const std::vector<std::string>& arguments) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    error_path_ = std::filesystem::temp_directory_path() /
                  ("ardelink-serve-" + std::to_string(::getpid()) + "-" +
                   std::to_string(counter_++) + ".err");
    std::vector<std::string> strings{std::string(kToolPath), "serve", "--listen", "127.0.0.1:0"};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string error_file = error_path_.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      const int err = ::open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) ::dup2(err, STDERR_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // The first line says where it listens.
    std::string line;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
      pollfd fd{out[0], POLLIN, 0};
      if (::poll(&fd, 1, 200) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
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
    if (pid_ > 0 && !exit_status_) {
      const int status = Stop();
      EXPECT_EQ(status, 0) << StandardError();
    }
    std::error_code ignored;
    std::filesystem::remove(error_path_, ignored);
  }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& first_line() const { return first_line_; }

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

  std::string StandardError() const {
    std::ifstream in(error_path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  static inline int counter_ = 0;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string first_line_;
  std::filesystem::path error_path_;
  std::optional<int> exit_status_;
};

class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kToolPath.empty()) GTEST_SKIP() << "the tool is not built";
    ::signal(SIGPIPE, SIG_IGN);
    ASSERT_FALSE(home_.path().empty());
    KeepToolCacheIn(home_.path());
    for (std::size_t i = 0; i < kRegistries.size(); ++i) {
      servers_.push_back(std::make_unique<FakeWhoisServer>("127.0.0." + std::to_string(i + 2)));
    }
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
    const std::string banner = found.substr(0, found.find("Network Information"));
    server(0).SetHandler([found, slow_pause, no_match = banner + "No match!!\r\n"](std::string_view query) {
      if (query == kFound) return Reply::Send(found);
      if (query == kSlow) return Reply::Chunked(found, {0}, slow_pause);
      return Reply::Send(no_match);
    });
  }

  // Documentation addresses are sent, as the tool suites send them.
  std::vector<std::string> ServerArguments(std::vector<std::string> more = {}) {
    std::vector<std::string> arguments{"--ask-special"};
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
    auto process = std::make_unique<ServeProcess>(ServerArguments(std::move(more)));
    EXPECT_GT(process->port(), 0) << process->first_line() << process->StandardError();
    return process;
  }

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

  TemporaryFolder home_;
  std::vector<std::unique_ptr<FakeWhoisServer>> servers_;
};

inline void ExpectOkWithoutBody(const httplib::Result& response) {
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_TRUE(response->body.empty());
}

// A request for the slow address, answered when JPNIC's pause is over.
inline std::future<httplib::Result> SlowLookup(const ServeProcess& serve) {
  return std::async(std::launch::async, [&serve] {
    auto client = serve.Client();
    return client.Get("/api/v1/lookup?address=" + std::string(kSlow));
  });
}

// Waits until JPNIC has had `count` queries for the slow address.
inline void AwaitSlowQueries(const FakeWhoisServer& jpnic, std::size_t count) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    std::size_t seen = 0;
    for (const std::string& query : jpnic.Queries()) seen += query == kSlow ? 1 : 0;
    if (seen >= count) return;
    std::this_thread::sleep_for(milliseconds(10));
  }
}

// The Host a client of the server names: its loopback address and port.
inline std::string HostOf(const ServeProcess& serve) {
  return "127.0.0.1:" + std::to_string(serve.port());
}

// A connected socket to the server, or -1.
inline int ConnectTo(const ServeProcess& serve) {
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address =
      LoopbackAddress("127.0.0.1", static_cast<std::uint16_t>(serve.port()));
  if (sock >= 0 && ::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return sock;
  }
  if (sock >= 0) ::close(sock);
  return -1;
}

// Reads what the server sends until it closes the connection or `limit`
// passes.
inline std::string ReadUntilClosed(int sock, milliseconds limit) {
  std::string got;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd fd{sock, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Sends the bytes as they are on a connection of its own and gives back all
// the server answered before it closed (or `limit` passed).
inline std::string RawExchange(const ServeProcess& serve, std::string_view request,
                               milliseconds limit = milliseconds(5000)) {
  const int sock = ConnectTo(serve);
  if (sock < 0) return "";
  [[maybe_unused]] const auto sent = ::send(sock, request.data(), request.size(), MSG_NOSIGNAL);
  std::string got = ReadUntilClosed(sock, limit);
  ::close(sock);
  return got;
}

// The status codes of the answers in raw bytes of HTTP/1.1, in order.
inline std::vector<int> StatusesOf(std::string_view raw) {
  std::vector<int> statuses;
  constexpr std::string_view kStart = "HTTP/1.1 ";
  for (auto at = raw.find(kStart); at != std::string_view::npos; at = raw.find(kStart, at + 1)) {
    statuses.push_back(std::atoi(std::string(raw.substr(at + kStart.size(), 3)).c_str()));
  }
  return statuses;
}

inline nlohmann::json LookupRecord(const ServeProcess& serve, std::string_view address,
                                   std::string_view query = "") {
  auto client = serve.Client();
  const auto response =
      client.Get("/api/v1/lookup?address=" + std::string(address) + std::string(query));
  if (!response || response->status != 200) return nullptr;
  return nlohmann::json::parse(response->body);
}

}  // namespace ardelink::testing

#endif
