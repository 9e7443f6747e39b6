#include <gtest/gtest.h>

#include <chrono>

#include "support/fake_whois_server.h"
#include "support/recording_session.h"
#include "transport/query_connection.h"
#include "transport/reply_lines.h"
#include "transport/socket_events.h"

namespace ardelink {
namespace {

// An exchange with a server that answers at once ends as soon as the server
// has closed: neither wait sits out its limit.
TEST(ExchangeLatency, AnsweredExchangeDoesNotWaitForItsLimit) {
  testing::FakeWhoisServer server;
  server.AlwaysReply(testing::Reply::Send("a\r\nb\r\n"));
  Settings settings;
  settings.wait_limit = std::chrono::milliseconds(5000);
  settings.clock_tick = std::chrono::milliseconds(10);
  testing::RecordingSession session(settings);

  detail::HookWindow(session);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(detail::SockConnect(session, server.host(), server.port()));
    ASSERT_TRUE(detail::SockQuery(session, u"192.0.2.1"));
    detail::SockClose(session);
    EXPECT_EQ(session.reply_lines.ListCount(), 3);
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  detail::UnhookWindow(session);
  EXPECT_LT(elapsed, std::chrono::milliseconds(1500));
}

}  // namespace
}  // namespace ardelink
