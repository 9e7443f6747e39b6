/*
 * Tests the scripted whois server over real loopback sockets, using a small blocking client so
 * that a fault in the transport code cannot hide one in the server. A test usually sets the
 * replies first, then connects, sends a query line and reads until the connection ends. How it
 * ended matters as much as the bytes: the client reports 0 for an orderly close and errno for a
 * reset or timeout. Other tests measure time, to show that pauses happen and that shutdown does
 * not hang.
 */
#include "support/fake_whois_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

namespace ardelink::testing {
namespace {

using std::chrono::milliseconds;

// A plain blocking client with a receive timeout, independent of the
// transport under test.
class Client {
 public:
  // A failed connect is stored and not reported, because one test expects the refusal. The receive
  // limit of 2 seconds makes a read from a stuck server fail instead of blocking the test run.
  Client(const std::string& host, std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    timeval limit{2, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, host.c_str(), &sa.sin_addr);
    connect_error_ = connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : errno;
  }
  ~Client() { close(fd_); }

  int connect_error() const { return connect_error_; }
  // Returns void because ASSERT_EQ needs that. A failed assertion leaves only this method, and the
  // calling test runs on.
  void Send(std::string_view bytes) { ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size())); }

  // Reads until the server closes; the error of the read that ended it.
  std::string ReadAll(int* error = nullptr) {
    std::string out;
    // The bound ends the loop even if the server keeps sending. In that case *error is not
    // written, so callers start it with a value they do not expect.
    for (int i = 0; i < 10000; ++i) {
      char buffer[4096];
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (error) *error = n == 0 ? 0 : errno;
      break;
    }
    return out;
  }

  // Reads until `size` bytes have come, the server closes, or a read fails.
  std::string Read(std::size_t size) {
    std::string out;
    for (int i = 0; i < 100000 && out.size() < size; ++i) {
      char buffer[4096];
      // Never asks for more than is still missing, so the result cannot grow past `size`.
      ssize_t n = recv(fd_, buffer, std::min(sizeof buffer, size - out.size()), 0);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

  // True when nothing arrives and the connection stays open for `wait`.
  bool StaysSilent(milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    // poll returns 0 only when the time runs out. A close or a reset also wakes it, so both count
    // as not silent.
    return poll(&p, 1, static_cast<int>(wait.count())) == 0;
  }

 private:
  int fd_;
  int connect_error_ = 0;
};

TEST(FakeWhoisServer, RecordsTheQueryAndSendsTheReply) {
  FakeWhoisServer server("127.0.0.2");
  server.AlwaysReply(Reply::Send("answer\r\n"));
  Client client(server.host(), server.port());
  client.Send("192.0.2.1\r\n");
  EXPECT_EQ(client.ReadAll(), "answer\r\n");
  EXPECT_EQ(server.Queries(), std::vector<std::string>{"192.0.2.1"});
  EXPECT_EQ(server.RawQueries(), std::vector<std::string>{"192.0.2.1\r\n"});
  EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST(FakeWhoisServer, ChunksArriveWithPausesBetween) {
  FakeWhoisServer server;
  // Sizes 2 and 3 leave one of the six bytes over, so the reply comes in three parts with two
  // pauses, 100 ms together. The bound of 90 leaves some room for timers.
  server.AlwaysReply(Reply::Chunked("abcdef", {2, 3}, milliseconds(50)));
  Client client(server.host(), server.port());
  client.Send("q\n");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.ReadAll(), "abcdef");
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(90));
  EXPECT_EQ(server.Queries(), std::vector<std::string>{"q"});
}

TEST(FakeWhoisServer, ScriptAnswersInTurnThenRepeatsTheLast) {
  FakeWhoisServer server;
  server.Script({Reply::Send("one"), Reply::Send("two")});
  // Each turn opens a new connection, since one connection gets one reply. The third client gets
  // "two" again because the script has run out.
  for (const char* expected : {"one", "two", "two"}) {
    Client client(server.host(), server.port());
    client.Send("q\r\n");
    EXPECT_EQ(client.ReadAll(), expected);
  }
}

TEST(FakeWhoisServer, ClosesSilentlyResetsOrStaysOpen) {
  FakeWhoisServer server;
  // The three connections below use up these replies in order, so the blocks cannot be rearranged
  // on their own.
  server.Script({Reply::CloseSilently(), Reply::Reset(), Reply::NeverClose()});
  {
    Client client(server.host(), server.port());
    client.Send("q\r\n");
    int error = -1;
    EXPECT_EQ(client.ReadAll(&error), "");
    EXPECT_EQ(error, 0);
  }
  {
    Client client(server.host(), server.port());
    client.Send("q\r\n");
    int error = 0;
    EXPECT_EQ(client.ReadAll(&error), "");
    EXPECT_EQ(error, ECONNRESET);
  }
  Client client(server.host(), server.port());
  client.Send("q\r\n");
  EXPECT_TRUE(client.StaysSilent(milliseconds(200)));
  // Stopping the server ends the connection it was holding open, and the client must see an
  // orderly close, not a reset.
  server.Stop();
  int error = -1;
  EXPECT_EQ(client.ReadAll(&error), "");
  EXPECT_EQ(error, 0);
}

TEST(FakeWhoisServer, ResetAfterSendsTheBytesFirst) {
  FakeWhoisServer server;
  server.AlwaysReply(Reply::ResetAfter("partial"));
  Client client(server.host(), server.port());
  client.Send("q\r\n");
  int error = 0;
  EXPECT_EQ(client.ReadAll(&error), "partial");
  EXPECT_EQ(error, ECONNRESET);
}

TEST(FakeWhoisServer, FloodsUntilTheClientGoesAway) {
  // The clock is read again only after the block, so it includes both destructors. The client,
  // declared last, goes first and closes its socket; the server must then give up its endless
  // reply.
  auto start = std::chrono::steady_clock::now();
  {
    FakeWhoisServer server;
    server.AlwaysReply(Reply::Flood("0123456789"));
    Client client(server.host(), server.port());
    client.Send("q\r\n");
    std::string got = client.Read(std::size_t{1} << 20);
    // Has to stop the test on a short read: with fewer than 10 bytes the subtraction below would
    // wrap around and substr would throw.
    ASSERT_EQ(got.size(), std::size_t{1} << 20);
    // 1048576 bytes are 104857 full rounds of ten digits and 6 more, so the last ten are 6789 from
    // one round and 012345 from the next.
    EXPECT_EQ(got.substr(got.size() - 10), "6789012345");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1500));
}

TEST(FakeWhoisServer, CloseBeforeReadingResetsWithTheQueryUnread) {
  FakeWhoisServer server;
  server.CloseBeforeReading();
  Client client(server.host(), server.port());
  client.Send("q\r\n");
  int error = 0;
  EXPECT_EQ(client.ReadAll(&error), "");
  // Closing a TCP socket that still has unread data sends a reset instead of an orderly end, so
  // the client sees ECONNRESET although the server merely closed.
  EXPECT_EQ(error, ECONNRESET);
  EXPECT_TRUE(server.Queries().empty());
  EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST(FakeWhoisServer, ServesManyConnectionsAtOnce) {
  FakeWhoisServer server("127.0.0.3");
  server.SetHandler([](std::string_view q) {
    return Reply::Chunked("re:" + std::string(q), {1}, milliseconds(20));
  });
  constexpr int kClients = 32;
  std::vector<std::string> got(kClients);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      Client client(server.host(), server.port());
      client.Send(std::to_string(i) + "\r\n");
      // Each thread writes only its own element, and the vector is not resized meanwhile, so no
      // lock is needed; the joins come before the elements are read.
      got[static_cast<std::size_t>(i)] = client.ReadAll();
    });
  }
  for (auto& t : threads) t.join();
  // The reply repeats the query, so an answer sent to the wrong connection would show up here.
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], "re:" + std::to_string(i));
  EXPECT_EQ(server.ConnectionCount(), static_cast<std::size_t>(kClients));
}

TEST(FakeWhoisServer, RefusingPortRefuses) {
  std::uint16_t port = RefusingPort("127.0.0.2");
  Client client("127.0.0.2", port);
  EXPECT_EQ(client.connect_error(), ECONNREFUSED);
}

TEST(FakeWhoisServer, DestructorEndsOpenConnectionsPromptly) {
  auto start = std::chrono::steady_clock::now();
  {
    FakeWhoisServer server;
    server.AlwaysReply(Reply::NeverClose());
    Client client(server.host(), server.port());
    client.Send("q\r\n");
    EXPECT_TRUE(client.StaysSilent(milliseconds(50)));
  }
  // The limit is below the client's receive limit of 2 seconds, so a shutdown that had to wait
  // that long would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1500));
}

}  // namespace
}  // namespace ardelink::testing
