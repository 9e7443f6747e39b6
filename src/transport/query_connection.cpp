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
#include "transport/wsock_state.h"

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

void MessagePass(int timeout_ms = 0) { ThreadEventPump().Pass(timeout_ms); }

// The common last step of every close path: the socket is closed once.
void ReleaseConnection(WSockState& ws) {
  if (!ws.connection_open) return;
  ws.lngSock.Close();
  ws.permit.Reset();
  ws.connection_open = false;
}

// A place among the server's exchanges, when the settings bound them.
bool TakePlace(const Session& session, WSockState& ws, std::string_view host, std::uint16_t port) {
  const auto& limiter = session.settings().exchange_limiter;
  if (!limiter) return true;
  ws.permit = limiter->Acquire(std::string(host), port, session.settings().wait_limit);
  return static_cast<bool>(ws.permit);
}

bool Fail(Session& session, WSockState& ws, TextView text) {
  session.Trace(text);
  session.AppendLog(text);
  ws.connection_state = u"0";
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
    session.ExchangeBegun();
    return Fail(session, ThisThreadWSock(), CallFailed(u"connect:", error));
  }
  session.turn_server = Session::ResolvedServer{std::string(host), address};
  return true;
}

bool SockConnect(Session& session, std::string_view host, std::uint16_t port) {
  WSockState& ws = ThisThreadWSock();
  lstRecv().Clear();
  ws.answer_size_limit = AnswerSizeLimit(session.settings());
  ws.notified_error = 0;
  ReleaseConnection(ws);  // a connection left open by the caller is not leaked
  session.ExchangeBegun();

  // A name that cannot be resolved is not connected to at all.
  std::uint32_t address = 0;
  if (const std::int32_t error = GetHostAddr(session, host, &address); error != 0) {
    return Fail(session, ws, CallFailed(u"connect:", error));
  }
  if (!TakePlace(session, ws, host, port)) return Fail(session, ws, kConnectTimeOut);
  ws.connection_open = true;
  ws.lngSock = TcpSocket::Open();  // also selects its notifications
  if (!ws.lngSock.valid()) {
    ReleaseConnection(ws);
    return Fail(session, ws, kSocketFailed);
  }
  const std::int32_t connect_error = ws.lngSock.Connect(address, port);
  ws.connection_state = u"1";
  MessagePass();
  if (connect_error != 0 && connect_error != kWsaEWouldBlock) {
    ReleaseConnection(ws);
    return Fail(session, ws, CallFailed(u"connect:", connect_error));
  }
  MessagePass();
  const TickDeadline deadline = WaitDeadline(session);
  if (std::int32_t error = ws.lngSock.SetNonBlocking(); error != 0) {
    ReleaseConnection(ws);
    return Fail(session, ws, CallFailed(u"ioctlsocket:", error));
  }
  // The state is looked at before each pass, since the passes above may
  // have brought it already; a pass sleeps until the socket reports
  // something or the wait must give up.
  for (;;) {
    if (ws.connection_state == u"4") return true;
    // Refused, unreachable, reset before it completed: known at once.
    if (ws.notified_error != 0) {
      ReleaseConnection(ws);
      return Fail(session, ws, CallFailed(u"connect:", ws.notified_error));
    }
    if (deadline.Passed()) {
      ReleaseConnection(ws);
      return Fail(session, ws, kConnectTimeOut);
    }
    MessagePass(deadline.MsUntilPassed());
  }
}

bool SockQuery(Session& session, TextView query) {
  WSockState& ws = ThisThreadWSock();
  lstRecv().Clear();
  ws.EmptyReceived();
  ws.answer_size_limit = AnswerSizeLimit(session.settings());
  ws.notified_error = 0;
  ws.last_answer_too_large = false;
  const TickDeadline deadline = WaitDeadline(session);

  Text line(query);
  line += u"\r\n";
  const std::int32_t send_error = SendAll(ws.lngSock, EncodeCp932(line), deadline);
  MessagePass();
  if (send_error == kSendTimedOut) {
    ReleaseConnection(ws);
    return Fail(session, ws, kSendTimeOut);
  }
  if (send_error != 0) {
    ReleaseConnection(ws);
    return Fail(session, ws, CallFailed(u"send:", send_error));
  }
  for (;;) {
    if (ws.answer_too_large) {
      ReleaseConnection(ws);
      ws.EmptyReceived();
      ws.last_answer_too_large = true;
      session.ExchangeAnswered();  // the server did answer, with too much
      return Fail(session, ws, CallFailed(u"send:", kWsaEMsgSize));
    }
    if (ws.connection_state == u"5") break;
    // A reset before any byte of the answer came.
    if (ws.notified_error != 0) {
      ReleaseConnection(ws);
      return Fail(session, ws, CallFailed(u"send:", ws.notified_error));
    }
    if (deadline.Passed()) {
      ReleaseConnection(ws);
      return Fail(session, ws, kSendTimeOut);
    }
    MessagePass(deadline.MsUntilPassed());
  }
  StoreReplyLines(session, std::exchange(ws.answer, Text()));
  MessagePass();
  session.ExchangeAnswered();
  return true;
}

void SockClose(Session& session) {
  WSockState& ws = ThisThreadWSock();
  ws.connection_state = u"0";
  session.AppendLog(u"");
  ReleaseConnection(ws);
}

TextView ConnectionState() { return ThisThreadWSock().connection_state; }

bool LastAnswerTooLarge() { return ThisThreadWSock().last_answer_too_large; }

}  // namespace ardelink::detail
