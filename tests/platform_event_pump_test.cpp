/*
 * Checks which notifications the event pump delivers for a socket, in what order and with what
 * error codes, and when a tick deadline gives up. The fixture starts the pump with a handler that
 * appends each notification to a list; a test connects to a fake server, makes passes until enough
 * has arrived, and compares the list. The list and the socket to read from are kept per thread, so
 * the passes must run on the test's own thread. A test that expects data names its socket in
 * `reading` before the data can come.
 */
#include "platform/event_pump.h"

#include <arpa/inet.h>
#include <sys/resource.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/tcp_socket.h"
#include "support/fake_whois_server.h"

namespace ardelink::detail {
namespace {

using std::chrono::milliseconds;
using testing::FakeWhoisServer;
using testing::Reply;

thread_local std::vector<std::int32_t> notifications;
// Not owned: it points to a socket local to the running test. TearDown clears it so that the next
// test's handler does not read through it.
thread_local TcpSocket* reading = nullptr;

// Records each notification; reads like the transport's handler does, so
// that the read notification is enabled again.
void Record(void*, std::intptr_t, std::int32_t lparam) {
  notifications.push_back(lparam);
  if (lparam == EventPump::kRead && reading != nullptr) {
    char buffer[2000];
    // A full buffer means more may be waiting, so it reads on; a shorter count, an error included,
    // ends the loop.
    while (reading->Receive(buffer, sizeof buffer).count == 2000) {
    }
  }
}

// Packs the two as Winsock does in lParam, the event in the low 16 bits and the error in the high
// 16. An error such as 10061 times 65536 is 659,357,696, which still fits in 32 signed bits.
std::int32_t WithError(std::int32_t event, std::int32_t error) { return event + error * 65536; }

class EventPumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    notifications.clear();
    pump.Start(&Record, nullptr);
  }
  void TearDown() override {
    pump.Stop();
    reading = nullptr;
  }

  // Passes until `count` notifications or a close arrived, or the time is up.
  void PumpUntil(std::size_t count, milliseconds limit = milliseconds(2000)) {
    TickDeadline deadline(limit, milliseconds(1));
    // The mask drops the error half, so a reset counts as a close as well as an orderly end does.
    auto closed = [] { return !notifications.empty() && (notifications.back() & 0xFFFF) == EventPump::kClose; };
    while (notifications.size() < count && !closed() && !deadline.Passed()) {
      pump.Pass(deadline.MsUntilPassed());
    }
  }

  TcpSocket ConnectTo(const std::string& host, std::uint16_t port) {
    TcpSocket socket = TcpSocket::Open(pump);
    EXPECT_TRUE(socket.valid());
    std::int32_t error = socket.Connect(inet_addr(host.c_str()), port);
    // 10035 is Winsock's WSAEWOULDBLOCK: the connect is under way and its result comes later as a
    // notification.
    EXPECT_TRUE(error == 0 || error == 10035) << error;
    return socket;
  }

  EventPump pump;
};

TEST_F(EventPumpTest, NotifiesInTheOrderWinsockPostsThem) {
  FakeWhoisServer server;
  server.AlwaysReply(Reply::Chunked("abc", {1}, milliseconds(20)));
  TcpSocket socket = ConnectTo(server.host(), server.port());
  reading = &socket;
  PumpUntil(2);
  ASSERT_EQ(notifications, (std::vector<std::int32_t>{EventPump::kConnect, EventPump::kWrite}));
  ASSERT_EQ(socket.Send("q\r\n", 3).count, 3);
  // 100 is more than three bytes of reply can bring about, so this runs until the close. How many
  // reads come before it depends on timing, which is why only a lower bound is checked.
  PumpUntil(100);
  ASSERT_GE(notifications.size(), 4u);
  EXPECT_EQ(notifications.back(), EventPump::kClose);
  for (std::size_t i = 2; i + 1 < notifications.size(); ++i) EXPECT_EQ(notifications[i], EventPump::kRead);
}

TEST_F(EventPumpTest, RefusedConnectCarriesTheErrorAndThenNothingMore) {
  TcpSocket socket = ConnectTo("127.0.0.1", testing::RefusingPort());
  PumpUntil(1);
  EXPECT_EQ(notifications, std::vector<std::int32_t>{WithError(EventPump::kConnect, 10061)});
  // The pass that follows sleeps out its timeout instead of spinning.
  rusage before{}, after{};
  // Counts the CPU time of this thread alone, so other threads do not blur it. A pass that spun
  // for its 100 ms would use far more than the 20 ms allowed.
  getrusage(RUSAGE_THREAD, &before);
  auto start = NowMs();
  pump.Pass(100);
  EXPECT_GE(NowMs() - start, 99);
  getrusage(RUSAGE_THREAD, &after);
  auto cpu_us = [](const rusage& r) {
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000 + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
  };
  EXPECT_LT(cpu_us(after) - cpu_us(before), 20000);
  EXPECT_EQ(notifications.size(), 1u);
}

TEST_F(EventPumpTest, ResetClosesWithTheErrorCode) {
  FakeWhoisServer server;
  server.AlwaysReply(Reply::Reset());
  TcpSocket socket = ConnectTo(server.host(), server.port());
  reading = &socket;
  PumpUntil(2);
  ASSERT_EQ(socket.Send("q\r\n", 3).count, 3);
  PumpUntil(3);
  ASSERT_EQ(notifications.size(), 3u);
  // 10054 is Winsock's WSAECONNRESET. The close comes right after connect and write, with no read
  // in between.
  EXPECT_EQ(notifications[2], WithError(EventPump::kClose, 10054));
}

TEST_F(EventPumpTest, NothingIsDeliveredWhileStoppedOrAfterClose) {
  FakeWhoisServer server;
  TcpSocket socket = ConnectTo(server.host(), server.port());
  // The connect happens while nothing is delivered, and the socket is closed before the first pass
  // after the restart, so its pending notifications must be dropped.
  pump.Stop();
  pump.Pass(50);
  EXPECT_TRUE(notifications.empty());
  pump.Start(&Record, nullptr);
  socket.Close();
  pump.Pass(20);
  EXPECT_TRUE(notifications.empty());
}

// The end falls on a tick, not at the exact limit. If ticks fall on multiples of 10, a deadline of
// 100 ms set at 1007 ends at 1110, 103 ms later. The lower bound on the wait leaves room for time
// that passes between making the deadline and asking it.
TEST(TickDeadline, GivesUpAtTheFirstTickPastTheLimit) {
  for (int round = 0; round < 3; ++round) {
    auto start = NowMs();
    TickDeadline deadline(milliseconds(100), milliseconds(10));
    EXPECT_FALSE(deadline.Passed());
    int wait = deadline.MsUntilPassed();
    EXPECT_GT(wait, 100 - 10);
    EXPECT_LE(wait, 110);
    std::this_thread::sleep_for(milliseconds(wait));
    EXPECT_TRUE(deadline.Passed());
    EXPECT_EQ(deadline.MsUntilPassed(), 0);
    auto lasted = NowMs() - start;
    EXPECT_GE(lasted, 100);
    EXPECT_LE(lasted, 200);  // 110 at most, with room for a loaded machine
  }
}

TEST(TickDeadline, WholeSecondTicksLastTenToElevenSeconds) {
  // Checked through the arithmetic, not by waiting.
  TickDeadline deadline(milliseconds(10000), milliseconds(1000));
  int wait = deadline.MsUntilPassed();
  EXPECT_GT(wait, 10000);
  EXPECT_LE(wait, 11000);
}

}  // namespace
}  // namespace ardelink::detail
