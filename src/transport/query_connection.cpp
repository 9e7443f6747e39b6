#include "transport/query_connection.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/event_pump.h"
#include "platform/name_resolution.h"
#include "platform/winsock_errors.h"
#include "transport/answer_lines.h"
#include "transport/reply_lines.h"
#include "transport/session.h"
#include "transport/socket_error_text.h"

namespace ardelink::detail {
namespace {

constexpr TextView kSocketFailed = u"Socket:生成ができませんでした。";
constexpr TextView kConnectTimeOut = u"Connct:Time out";
constexpr TextView kSendTimeOut = u"send:Time out";

Text CallFailed(TextView call, std::int32_t error) {
  Text text(call);
  text += WSockErrMsg(error);
  return text;
}

void MessagePass(Session& session, int timeout_ms = 0) { session.event_pump.Pass(timeout_ms); }

// The common last step of every close path: the socket is closed once.
void ReleaseConnection(Connection& connection) {
  if (!connection.open) return;
  connection.socket.Close();
  connection.permit.Reset();
  connection.open = false;
}

// A place among the server's exchanges, when the settings bound them.
bool TakePlace(Session& session, std::string_view host, std::uint16_t port) {
  Connection& connection = session.connection;
  const auto& limiter = session.settings().exchange_limiter;
  if (!limiter) return true;
  connection.permit = limiter->Acquire(std::string(host), port, session.settings().wait_limit);
  return static_cast<bool>(connection.permit);
}

bool Fail(Session& session, TextView text) {
  session.Trace(text);
  session.AppendLog(text);
  session.connection.state = ConnectionState::kClosed;
  session.ExchangeFailed(text);
  return false;
}

// The reply lines address an answer with 4-byte offsets: whatever the
// settings say, an answer stays far below 4 GiB.
constexpr std::size_t kLargestAnswer = std::size_t{1} << 30;

std::size_t AnswerSizeLimit(const Settings& settings) {
  return std::min(settings.answer_size_limit, kLargestAnswer);
}

TickDeadline WaitDeadline(const Session& session) {
  return TickDeadline(session.settings().wait_limit, session.settings().clock_tick);
}

// What SendAll gives when the deadline passed before every byte was taken.
constexpr std::int32_t kSendTimedOut = -1;

// Sends every byte, waiting for room while the deadline allows: 0, the
// Winsock number of a failed send, or kSendTimedOut.
std::int32_t SendAll(TcpSocket& socket, std::string_view bytes, const TickDeadline& deadline) {
  // Each turn sends something, or waits for room until the deadline.
  while (!bytes.empty()) {
    TransferResult r = socket.Send(bytes.data(), bytes.size());
    if (r.count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(r.count));
      continue;
    }
    if (r.count < 0 && r.error != kWsaEWouldBlock) return r.error;
    if (deadline.Passed()) return kSendTimedOut;
    socket.WaitWritable(deadline.MsUntilPassed());
  }
  return 0;
}

}  // namespace

std::int32_t GetHostAddr(const Session& session, std::string_view host, std::uint32_t* address) {
  const std::string name(host);
  if (const std::uint32_t dotted = ParseDottedIpv4(name); dotted != kInaddrNone) {
    *address = dotted;
    return 0;
  }
  if (session.turn_server && session.turn_server->host == host) {
    *address = session.turn_server->address;
    return 0;
  }
  // Resolving is one more wait, with the same limit as the others.
  return ResolveIpv4(name, WaitDeadline(session).MsUntilPassed(), address);
}

bool ResolveServer(Session& session, std::string_view host) {
  session.turn_server.reset();
  std::uint32_t address = 0;
  if (const std::int32_t error = GetHostAddr(session, host, &address); error != 0) {
    session.ExchangeBegun(host);
    return Fail(session, CallFailed(u"connect:", error));
  }
  session.turn_server = Session::ResolvedServer{std::string(host), address};
  return true;
}

bool SockConnect(Session& session, std::string_view host, std::uint16_t port) {
  Connection& connection = session.connection;
  session.reply_lines.Clear();
  connection.answer_size_limit = AnswerSizeLimit(session.settings());
  connection.notified_error = 0;
  ReleaseConnection(connection);  // a connection left open by the caller is not leaked
  session.ExchangeBegun(host);

  // A name that cannot be resolved is not connected to at all.
  std::uint32_t address = 0;
  if (const std::int32_t error = GetHostAddr(session, host, &address); error != 0) {
    return Fail(session, CallFailed(u"connect:", error));
  }
  if (!TakePlace(session, host, port)) return Fail(session, kConnectTimeOut);
  connection.open = true;
  connection.socket = TcpSocket::Open(session.event_pump);  // also selects its notifications
  if (!connection.socket.valid()) {
    ReleaseConnection(connection);
    return Fail(session, kSocketFailed);
  }
  const std::int32_t connect_error = connection.socket.Connect(address, port);
  connection.state = ConnectionState::kConnecting;
  MessagePass(session);
  if (connect_error != 0 && connect_error != kWsaEWouldBlock) {
    ReleaseConnection(connection);
    return Fail(session, CallFailed(u"connect:", connect_error));
  }
  MessagePass(session);
  const TickDeadline deadline = WaitDeadline(session);
  if (std::int32_t error = connection.socket.SetNonBlocking(); error != 0) {
    ReleaseConnection(connection);
    return Fail(session, CallFailed(u"ioctlsocket:", error));
  }
  // The state is looked at before each pass, since the passes above may
  // have brought it already; a pass sleeps until the socket reports
  // something or the wait must give up.
  for (;;) {
    if (connection.state == ConnectionState::kReady) return true;
    // Refused, unreachable, reset before it completed: known at once.
    if (connection.notified_error != 0) {
      ReleaseConnection(connection);
      return Fail(session, CallFailed(u"connect:", connection.notified_error));
    }
    if (deadline.Passed()) {
      ReleaseConnection(connection);
      return Fail(session, kConnectTimeOut);
    }
    MessagePass(session, deadline.MsUntilPassed());
  }
}

bool SockQuery(Session& session, TextView query) {
  Connection& connection = session.connection;
  session.reply_lines.Clear();
  connection.EmptyReceived();
  connection.answer_size_limit = AnswerSizeLimit(session.settings());
  connection.notified_error = 0;
  connection.last_answer_too_large = false;
  const TickDeadline deadline = WaitDeadline(session);

  Text line(query);
  line += u"\r\n";
  const std::int32_t send_error = SendAll(connection.socket, EncodeCp932(line), deadline);
  MessagePass(session);
  if (send_error == kSendTimedOut) {
    ReleaseConnection(connection);
    return Fail(session, kSendTimeOut);
  }
  if (send_error != 0) {
    ReleaseConnection(connection);
    return Fail(session, CallFailed(u"send:", send_error));
  }
  for (;;) {
    if (connection.answer_too_large) {
      ReleaseConnection(connection);
      connection.EmptyReceived();
      connection.last_answer_too_large = true;
      session.ExchangeAnswered();  // the server did answer, with too much
      return Fail(session, CallFailed(u"send:", kWsaEMsgSize));
    }
    if (connection.state == ConnectionState::kAnswered) break;
    // A reset before any byte of the answer came.
    if (connection.notified_error != 0) {
      ReleaseConnection(connection);
      return Fail(session, CallFailed(u"send:", connection.notified_error));
    }
    if (deadline.Passed()) {
      ReleaseConnection(connection);
      return Fail(session, kSendTimeOut);
    }
    MessagePass(session, deadline.MsUntilPassed());
  }
  StoreReplyLines(session, std::exchange(connection.answer, Text()));
  MessagePass(session);
  session.ExchangeAnswered();
  return true;
}

void SockClose(Session& session) {
  Connection& connection = session.connection;
  connection.state = ConnectionState::kClosed;
  session.AppendLog(u"");
  ReleaseConnection(connection);
}

bool LastAnswerTooLarge(const Session& session) {
  return session.connection.last_answer_too_large;
}

}  // namespace ardelink::detail
