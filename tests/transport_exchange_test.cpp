// One WHOIS exchange against loopback fake servers: states, failures and
// their texts, waits, the bytes on the wire, and per-thread state.
#include <netdb.h>
#include <sys/resource.h>

#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/system_calls.h"
#include "support/exchange_harness.h"
#include "support/fake_whois_server.h"
#include "support/recording_session.h"
#include "support/replaced_call.h"
#include "support/fake_name_server.h"
#include "transport/query_connection.h"
#include "transport/reply_lines.h"
#include "transport/socket_events.h"

namespace ardelink::testing {
namespace {

using detail::ConnectionState;
using detail::SockClose;
using detail::SockConnect;
using detail::SockQuery;
using std::chrono::milliseconds;

// What the replaced calls saw; tests that use them run on one thread.
std::vector<std::ptrdiff_t> reads;
// The fixture's SetUp zeroes closes and sends and empties reads, so no count carries over from one
// of its tests to the next.
int closes = 0;
int sends = 0;

// Records the result as well as passing it on: a 0 or a negative result is kept too, so whoever
// sums the entries must leave the negative ones out.
ssize_t RecordingRecv(int fd, void* buffer, std::size_t size) {
  ssize_t n = detail::SystemRecv(fd, buffer, size);
  reads.push_back(n);
  return n;
}

// Takes at most three bytes a call, and every other call none at all.
ssize_t DribblingSend(int fd, const void* bytes, std::size_t size) {
  // The count goes up before the test, so the first call sends and the second, fourth and so on
  // are refused with EAGAIN. The sender has to wait and try again rather than take it as a
  // failure.
  if (++sends % 2 == 0) {
    errno = EAGAIN;
    return -1;
  }
  return detail::SystemSend(fd, bytes, std::min<std::size_t>(size, 3));
}

// Still closes the descriptor, so nothing leaks and the peer sees the connection end as usual.
int CountingClose(int fd) {
  ++closes;
  return detail::SystemClose(fd);
}

// EMFILE is what a process gets when it has no descriptor left.
int NoSocket() {
  errno = EMFILE;
  return -1;
}

// Not reset by SetUp: each test that reads it sets it to 0 itself.
int sockets_opened = 0;

int CountingSocket() {
  ++sockets_opened;
  return detail::SystemSocket();
}

// Gives the two resolver errors that must end in different texts: EAI_AGAIN for a failure that may
// pass, EAI_NONAME for a name that does not exist. The address is left unwritten.
int FailingResolver(const char* name, std::uint32_t*, int) {
  return std::string_view(name) == "busy.example" ? EAI_AGAIN : EAI_NONAME;
}

// Knows one name, so an exchange succeeds only if the host name reaches the resolver unchanged.
// The address is written in network byte order.
int LoopbackResolver(const char* name, std::uint32_t* address, int) {
  if (std::string_view(name) != "whois.example") return EAI_NONAME;
  *address = htonl(0x7F000002);  // 127.0.0.2
  return 0;
}

// User and system time of the calling thread alone; what other threads spend meanwhile does not
// count. A wait that polls in a loop shows up here, one that sleeps does not.
std::int64_t ThreadCpuMs() {
  rusage r{};
  getrusage(RUSAGE_THREAD, &r);
  return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000 +
         (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000;
}

class Exchanges : public ::testing::Test {
 protected:
  void SetUp() override {
    reads.clear();
    closes = 0;
    sends = 0;
  }

  RecordingSession session{ShortWaitSettings()};
  // Declared after the session it refers to: members are destroyed in reverse order, so the hook
  // goes first.
  ScopedHook hook{session};
};

TEST_F(Exchanges, StatesLinesAndTheBytesSent) {
  FakeWhoisServer server;
  server.AlwaysReply(Reply::Send("a\r\nb"));
  EXPECT_EQ(session.connection.state, ConnectionState::kNone);

  ASSERT_TRUE(SockConnect(session, server.host(), server.port()));
  EXPECT_EQ(session.connection.state, ConnectionState::kReady);
  // These two notices stand in the list only until the query's answer replaces them; they reach
  // neither WhoisLogs nor the trace.
  EXPECT_EQ(ReplyLinesUtf8(session), (std::vector<std::string>{"Connected", "Send OK"}));
  ASSERT_TRUE(SockQuery(session, u"192.0.2.1 日本"));
  EXPECT_EQ(session.connection.state, ConnectionState::kAnswered);
  EXPECT_EQ(ReplyLinesUtf8(session), (std::vector<std::string>{"a", "b"}));
  SockClose(session);
  EXPECT_EQ(session.connection.state, ConnectionState::kClosed);

  // Query lines go out in code page 932.
  EXPECT_EQ(server.RawQueries(), std::vector<std::string>{"192.0.2.1 \x93\xfa\x96\x7b\r\n"});
  // One entry for each line, then the empty one that SockClose adds. The trace gets no such entry.
  EXPECT_EQ(session.LogsUtf8(), "a<br>b<br><br>");
  EXPECT_EQ(session.TraceUtf8(), (std::vector<std::string>{"a", "b"}));
}

// Each session has its own connection, reply lines and notifications: two
// exchanges of one thread, interleaved, keep apart.
TEST(SessionsOfOneThread, InterleavedExchangesKeepApart) {
  FakeWhoisServer east;
  FakeWhoisServer west;
  east.AlwaysReply(Reply::Send("east answer"));
  west.AlwaysReply(Reply::Send("west answer"));
  RecordingSession a{ShortWaitSettings()};
  RecordingSession b{ShortWaitSettings()};
  ScopedHook hook_a{a};
  ScopedHook hook_b{b};
  ASSERT_TRUE(SockConnect(a, east.host(), east.port()));
  ASSERT_TRUE(SockConnect(b, west.host(), west.port()));
  // The second session asks first, while the first is connected and idle. State shared between
  // them would move the first out of kReady or replace its two notices.
  ASSERT_TRUE(SockQuery(b, u"to west"));
  EXPECT_EQ(a.connection.state, ConnectionState::kReady);
  EXPECT_EQ(ReplyLinesUtf8(a), (std::vector<std::string>{"Connected", "Send OK"}));
  ASSERT_TRUE(SockQuery(a, u"to east"));
  SockClose(a);
  EXPECT_EQ(b.connection.state, ConnectionState::kAnswered);
  SockClose(b);
  EXPECT_EQ(ReplyLinesUtf8(a), std::vector<std::string>{"east answer"});
  EXPECT_EQ(ReplyLinesUtf8(b), std::vector<std::string>{"west answer"});
  EXPECT_EQ(a.LogsUtf8(), "east answer<br><br>");
  EXPECT_EQ(b.LogsUtf8(), "west answer<br><br>");
  EXPECT_EQ(east.Queries(), std::vector<std::string>{"to east"});
  EXPECT_EQ(west.Queries(), std::vector<std::string>{"to west"});
}

// A failed query closes the connection itself, leaves no reply lines, and gives WhoisLogs and the
// trace its text as their one entry.
TEST_F(Exchanges, FailuresAreLoggedClosedAndEndInStateZero) {
  enum class Stage { kConnect, kQuery };
  struct Case {
    const char* what;
    Reply reply;
    Stage fails_at;
    std::string text;
    // True where the failure is the wait running out, which is then checked to last at least 100
    // ms and to sleep; the other failures must show in under 100 ms.
    bool timed = true;
    // The server closes with the query still unread, which makes TCP send a reset instead of an
    // orderly close.
    bool close_before_reading = false;
  } cases[] = {
      {"server never closes", Reply::NeverClose(), Stage::kQuery, "send:Time out"},
      // A reset before any byte came is known at once.
      {"reset before any answer", Reply::Reset(), Stage::kQuery,
       "send:リモートホストから切断された。", false},
      {"query left unread and reset", Reply::Send("never sent"), Stage::kQuery,
       "send:リモートホストから切断された。", false, true},
      {"answer over the size limit", Reply::Send(std::string(50000, 'x')), Stage::kQuery,
       "send:データがバッファより大きいので切りつめられた。", false},
  };
  // Holds for every case, but only the 50000-byte answer goes over it.
  session.settings_.answer_size_limit = 10000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWhoisServer server;
    server.AlwaysReply(c.reply);
    if (c.close_before_reading) server.CloseBeforeReading();
    // One session serves all cases, so the entries of the case before must go first.
    session.logs.clear();
    session.trace.clear();
    ASSERT_TRUE(SockConnect(session, server.host(), server.port()));
    // Taken after the connect, so that only the query's own wait is measured.
    auto start = detail::NowMs();
    auto cpu_start = ThreadCpuMs();
    EXPECT_FALSE(SockQuery(session, u"192.0.2.1"));
    auto lasted = detail::NowMs() - start;
    if (c.timed) {
      EXPECT_GE(lasted, 100);
      EXPECT_LT(lasted, 400);
      EXPECT_LT(ThreadCpuMs() - cpu_start, 20);  // the wait sleeps
    } else {
      EXPECT_LT(lasted, 100);
    }
    EXPECT_EQ(session.connection.state, ConnectionState::kClosed);
    // Holds for the oversized answer too: the part already read is not handed on as lines.
    EXPECT_EQ(session.reply_lines.ListCount(), 0);
    EXPECT_EQ(session.LogsUtf8(), c.text + "<br>");
    EXPECT_EQ(session.TraceUtf8(), std::vector<std::string>{c.text});
  }
}

TEST_F(Exchanges, RefusedConnectionFailsAtOnce) {
  auto start = detail::NowMs();
  EXPECT_FALSE(SockConnect(session, "127.0.0.1", RefusingPort()));
  EXPECT_LT(detail::NowMs() - start, 100);
  EXPECT_EQ(session.connection.state, ConnectionState::kClosed);
  EXPECT_EQ(session.LogsUtf8(), "connect:接続が拒否された。<br>");
  EXPECT_EQ(session.TraceUtf8(), std::vector<std::string>{"connect:接続が拒否された。"});
  EXPECT_EQ(session.reply_lines.ListCount(), 0);  // the failed connect adds no line
}

TEST_F(Exchanges, UnresolvableNameFailsAtOnceWithoutAConnection) {
  Replaced<detail::ResolveFunction> resolver(detail::SetResolveFunction, FailingResolver);
  // Counts sockets to show that the name is resolved before one is opened.
  Replaced<detail::SocketFunction> socket(detail::SetSocketFunction, CountingSocket);
  sockets_opened = 0;
  std::uint32_t address = 0;
  // The resolver's EAI_NONAME comes back as 11001; 0 means the address was found.
  EXPECT_EQ(detail::GetHostAddr(session, "no.such.host", &address), 11001);
  EXPECT_EQ(detail::GetHostAddr(session, "127.0.0.2", &address), 0);  // no resolver needed
  EXPECT_EQ(address, htonl(0x7F000002));
  struct Case {
    const char* host;
    std::string text;
  } cases[] = {{"no.such.host", "connect:ホストが見つからない。"},
               {"busy.example", "connect:権限があるホストが見つからない。"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    session.logs.clear();
    session.trace.clear();
    EXPECT_FALSE(SockConnect(session, c.host, 43));
    EXPECT_EQ(session.LogsUtf8(), c.text + "<br>");
    EXPECT_EQ(session.TraceUtf8(), std::vector<std::string>{c.text});
    EXPECT_EQ(session.connection.state, ConnectionState::kClosed);
  }
  EXPECT_EQ(sockets_opened, 0);
}

TEST_F(Exchanges, NamesGoThroughTheResolver) {
  Replaced<detail::ResolveFunction> resolver(detail::SetResolveFunction, LoopbackResolver);
  // Listens on the address the replaced resolver gives, so the answer arrives only if that address
  // is used.
  FakeWhoisServer server("127.0.0.2");
  server.AlwaysReply(Reply::Send("found"));
  EXPECT_TRUE(Exchange(session, "whois.example", server.port(), "q"));
  EXPECT_EQ(ReplyLinesUtf8(session), std::vector<std::string>{"found"});
}

TEST_F(Exchanges, TheSystemResolverAsksWithinTheWait) {
  {
    // The block ends this name server and its WHOIS server before the next name server starts.
    FakeNameServer name_server(FakeNameServer::Mode::kAddress, "127.0.0.2");
    ASSERT_TRUE(name_server.listening());
    FakeWhoisServer server("127.0.0.2");
    server.AlwaysReply(Reply::Send("found"));
    EXPECT_TRUE(Exchange(session, "whois.registry.test", server.port(), "q"));
    EXPECT_EQ(ReplyLinesUtf8(session), std::vector<std::string>{"found"});
    // At least one, since how often the resolver asks is its own affair.
    EXPECT_GE(name_server.QueryCount(), 1);
  }
  FakeNameServer name_server(FakeNameServer::Mode::kNoSuchName);
  ASSERT_TRUE(name_server.listening());
  session.logs.clear();
  auto start = detail::NowMs();
  EXPECT_FALSE(SockConnect(session, "no.such.registry.test", 43));
  // A definite "no such name" ends the connect at once, without using up the wait.
  EXPECT_LT(detail::NowMs() - start, 100);
  EXPECT_EQ(session.LogsUtf8(), "connect:ホストが見つからない。<br>");
}

TEST_F(Exchanges, NoSocketToBeHad) {
  Replaced<detail::SocketFunction> socket(detail::SetSocketFunction, NoSocket);
  EXPECT_FALSE(SockConnect(session, "127.0.0.1", 43));
  // The text names the socket, not the connect, as the step that failed.
  EXPECT_EQ(session.LogsUtf8(), "Socket:生成ができませんでした。<br>");
  EXPECT_EQ(session.TraceUtf8(), std::vector<std::string>{"Socket:生成ができませんでした。"});
  EXPECT_EQ(session.connection.state, ConnectionState::kClosed);
}

TEST_F(Exchanges, QueryWithoutAConnectionFailsAtOnce) {
  SockClose(session);
  // Drops whatever the close above logged, so that the query's failure stands alone.
  session.logs.clear();
  EXPECT_FALSE(SockQuery(session, u"q"));
  EXPECT_EQ(session.LogsUtf8(), "send:ソケット以外を指定した。<br>");
}

TEST_F(Exchanges, ReadsTakeAtMost2000BytesUntilAShorterRead) {
  Replaced<detail::RecvFunction> recv(detail::SetRecvFunction, RecordingRecv);
  struct Case {
    std::size_t waiting;
    std::vector<std::ptrdiff_t> first_reads;
  } cases[] = {{4500, {2000, 2000, 500}}, {4000, {2000, 2000}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.waiting);
    FakeWhoisServer server;
    server.AlwaysReply(Reply::Send(std::string(c.waiting, 'x')));
    reads.clear();
    ASSERT_TRUE(Exchange(session, server.host(), server.port(), "q"));
    // The comparison adds 1 in the 4000 case, so that reads[2] exists when it is looked at below.
    ASSERT_GE(reads.size(), c.first_reads.size() + (c.waiting == 4000));
    // Only the first reads are compared, as more may follow, such as the one that meets the
    // server's close.
    EXPECT_EQ(std::vector<std::ptrdiff_t>(reads.begin(), reads.begin() + c.first_reads.size()),
              c.first_reads);
    if (c.waiting == 4000) {
      EXPECT_LE(reads[2], 0);  // the read that finds nothing
    }
    EXPECT_EQ(ReplyLinesUtf8(session), std::vector<std::string>{std::string(c.waiting, 'x')});
  }
}

TEST_F(Exchanges, ShortSendsAreCompleted) {
  Replaced<detail::SendFunction> send(detail::SetSendFunction, DribblingSend);
  FakeWhoisServer server;
  server.AlwaysReply(Reply::Send("ok"));
  ASSERT_TRUE(Exchange(session, server.host(), server.port(), "192.0.2.123"));
  EXPECT_EQ(server.RawQueries(), std::vector<std::string>{"192.0.2.123\r\n"});
  // The query is 13 bytes with its CR LF. At three bytes a call that takes five sends, with a
  // refusal between each two: nine calls at least.
  EXPECT_GT(sends, 8);
}

TEST_F(Exchanges, OverSizeAnswerStopsReadingNearTheLimit) {
  Replaced<detail::RecvFunction> recv(detail::SetRecvFunction, RecordingRecv);
  session.settings_.answer_size_limit = 10000;
  struct Case {
    std::size_t size;
    // The limit itself is still allowed: 10000 bytes pass and 10001 fail.
    bool ok;
  } cases[] = {{10000, true}, {10001, false}, {1 << 20, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    FakeWhoisServer server;
    server.AlwaysReply(Reply::Send(std::string(c.size, 'x')));
    reads.clear();
    EXPECT_EQ(Exchange(session, server.host(), server.port(), "q"), c.ok);
    std::ptrdiff_t total = 0;
    // Reads that failed were recorded as negative numbers and count as nothing.
    for (auto n : reads) total += std::max<std::ptrdiff_t>(n, 0);
    // The limit may be passed by one read of 2000 bytes at most, even when a whole MiB is on
    // offer.
    EXPECT_LE(total, 10000 + 2000);
  }
}

TEST_F(Exchanges, NotificationsWithAnErrorCodeChangeNoStateNorLines) {
  FakeWhoisServer server;
  server.AlwaysReply(Reply::NeverClose());
  ASSERT_TRUE(SockConnect(session, server.host(), server.port()));
  // A line of the test's own, so that a handler that clears or refills the list is noticed.
  session.reply_lines.AddItem(u"kept");
  const auto lines = ReplyLinesUtf8(session);
  for (std::int32_t event : {detail::kFdConnect, detail::kFdWrite, detail::kFdRead, detail::kFdClose}) {
    for (std::int32_t error : {10061, 10054, 1}) {
      // The event sits in the low 16 bits and the error code above it. 10061 * 65536 is 659357696,
      // which still fits in 32 bits.
      detail::SockEvent(session, 0, event + error * 65536);
    }
  }
  // Values meant to match no event; -1 has every bit set, in both the event and the error part.
  for (std::int32_t other : {0, 4, 8, 64, -1}) detail::SockEvent(session, 0, other);
  EXPECT_EQ(session.connection.state, ConnectionState::kReady);
  EXPECT_EQ(ReplyLinesUtf8(session), lines);
  SockClose(session);
}

TEST_F(Exchanges, ResetAfterTheAnswerEndsItAsACloseWould) {
  FakeWhoisServer server;
  server.AlwaysReply(Reply::ResetAfter("whole\r\nanswer\r\n"));
  auto start = detail::NowMs();
  ASSERT_TRUE(Exchange(session, server.host(), server.port(), "192.0.2.1"));
  EXPECT_LT(detail::NowMs() - start, 100);
  EXPECT_EQ(ReplyLinesUtf8(session), (std::vector<std::string>{"whole", "answer", ""}));
  // After the two lines come the empty line left by the last CR LF and the empty entry of the
  // close that Exchange makes.
  EXPECT_EQ(session.LogsUtf8(), "whole<br>answer<br><br><br>");
}

TEST_F(Exchanges, AStalledResolverIsGivenUpWithinTheWaitLimit) {
  // The system's own resolver waits for a name server that never answers
  // no longer than a wait.
  FakeNameServer name_server(FakeNameServer::Mode::kSilent);
  ASSERT_TRUE(name_server.listening());
  Replaced<detail::SocketFunction> socket(detail::SetSocketFunction, CountingSocket);
  sockets_opened = 0;

  auto start = detail::NowMs();
  EXPECT_FALSE(SockConnect(session, "stalls.invalid", 43));
  auto lasted = detail::NowMs() - start;
  // The lower bound shows that the wait was really used up, not that the lookup failed early.
  EXPECT_GE(lasted, 100);
  EXPECT_LT(lasted, 400);
  // The same text as for EAI_AGAIN above: a name server that stays silent does not prove that the
  // name is unknown.
  EXPECT_EQ(session.LogsUtf8(), "connect:権限があるホストが見つからない。<br>");
  EXPECT_EQ(sockets_opened, 0);
  // Shows that the query did go out, so the silence is what ended the lookup.
  EXPECT_GE(name_server.QueryCount(), 1);
}

TEST_F(Exchanges, SocketIsClosedOnceAndEveryCloseLogsAnEntry) {
  Replaced<detail::CloseFunction> close(detail::SetCloseFunction, CountingClose);
  FakeWhoisServer server;
  server.Script({Reply::Send("a"), Reply::NeverClose()});
  ASSERT_TRUE(Exchange(session, server.host(), server.port(), "q"));
  SockClose(session);  // as the end of a request does
  EXPECT_EQ(closes, 1);
  // The answer's line, then one empty entry for the close within Exchange and one for the close
  // above, though the socket itself was closed once.
  EXPECT_EQ(session.LogsUtf8(), "a<br><br><br>");

  ASSERT_TRUE(SockConnect(session, server.host(), server.port()));
  // The failed query has already closed the second socket, so the SockClose after it must not
  // raise the count again.
  EXPECT_FALSE(SockQuery(session, u"q"));
  SockClose(session);
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(session.connection.state, ConnectionState::kClosed);
}

TEST(ExchangesOnThreads, TwoThreadsExchangeAtOnceWithoutMixing) {
  FakeWhoisServer east("127.0.0.2"), west("127.0.0.3");
  auto answer = [](std::string_view name) {
    return [name = std::string(name)](std::string_view query) {
      std::string text = name + " " + std::string(query) + "\r\n" + name + " second\r\n";
      // Small pieces with pauses between them stretch each answer over several reads, so that the
      // two threads' exchanges overlap.
      return Reply::Chunked(text, {3, 5}, milliseconds(5));
    };
  };
  east.SetHandler(answer("east"));
  west.SetHandler(answer("west"));
  std::latch start(2);
  auto run = [&start](FakeWhoisServer& server, std::string name) {
    RecordingSession session(ShortWaitSettings());
    ScopedHook hook{session};
    // Neither thread starts its exchanges until both have a session and hook ready.
    start.arrive_and_wait();
    std::string expected_logs;
    for (int i = 0; i < 5; ++i) {
      std::string query = name + std::to_string(i);
      // A failed ASSERT returns from this lambda only; the other thread runs on and both are still
      // joined.
      ASSERT_TRUE(Exchange(session, server.host(), server.port(), query));
      std::vector<std::string> lines{name + " " + query, name + " second", ""};
      EXPECT_EQ(ReplyLinesUtf8(session), lines);
      // The logs are not cleared between rounds, so they grow by four entries each time, the
      // close's included: 20 after five rounds.
      for (const auto& l : lines) expected_logs += l + "<br>";
      expected_logs += "<br>";
    }
    EXPECT_EQ(session.LogsUtf8(), expected_logs);
  };
  // std::thread copies its arguments, so the server is passed through std::ref.
  std::thread a(run, std::ref(east), "east");
  std::thread b(run, std::ref(west), "west");
  // Both threads use the latch and the servers, which are locals here, so they must end before the
  // test returns.
  a.join();
  b.join();
}

}  // namespace
}  // namespace ardelink::testing
