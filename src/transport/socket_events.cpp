#include "transport/socket_events.h"

#include <string_view>

#include "platform/codepage.h"
#include "platform/event_pump.h"
#include "transport/jis_decoding.h"
#include "transport/reply_lines.h"
#include "transport/session.h"

namespace ardelink::detail {
namespace {

static_assert(kFdRead == EventPump::kRead && kFdWrite == EventPump::kWrite &&
              kFdConnect == EventPump::kConnect && kFdClose == EventPump::kClose);

constexpr std::size_t kReceiveChunk = 2000;

void ReadAvailable(Connection& connection) {
  if (connection.answer_too_large) return;  // the exchange is being given up
  char buffer[kReceiveChunk];
  connection.received_bytes.SetMost(connection.answer_size_limit + kReceiveChunk);
  // Ends at the first read of fewer than kReceiveChunk bytes; each read
  // either adds a full chunk towards the size limit or ends the loop.
  for (;;) {
    TransferResult r = connection.socket.Receive(buffer, sizeof buffer);
    if (r.count > 0) connection.received_bytes.Append({buffer, static_cast<std::size_t>(r.count)});
    if (connection.received_bytes.size() > connection.answer_size_limit) {
      // Stop reading: nothing past one chunk beyond the limit is kept.
      connection.answer_too_large = true;
      return;
    }
    if (r.count != static_cast<std::ptrdiff_t>(kReceiveChunk)) return;
  }
}

// The whole answer in one piece, so that no character is split where the
// reads happened to end. JIS text is 7-bit: an answer that is UTF-8 with a
// byte above 0x7F never is, and an ESC in it is left alone.
Text DecodeAnswer(std::string_view bytes) {
  if (IsUtf8WithHighByte(bytes)) return DecodeUtf8(bytes);
  // Without an ESC the JIS decoding changes nothing.
  if (bytes.find('\x1b') == std::string_view::npos) return DecodeCp932(bytes);
  // Each 7-bit byte is its own character: the JIS decoding reads the bytes
  // themselves, without a decoded copy in between.
  if (IsSevenBit(bytes)) return DecodeJisBytes(bytes);
  return DecodeJisText(DecodeCp932(bytes));
}

// The server's close: the answer received so far, decoded in one piece.
void AnswerComplete(Connection& connection) {
  if (!connection.answer_too_large) {
    Text text = DecodeAnswer(connection.received_bytes.view());
    connection.received_bytes.Release();
    if (!connection.answer.empty()) text.insert(0, connection.answer);  // a close handled twice
    connection.answer = std::move(text);
  }
  connection.state = ConnectionState::kAnswered;
}

// A notification that carries an error ends the wait under way. A reset
// after bytes came ends the answer as a close would: WHOIS has no framing
// but the close.
void Failed(Connection& connection, std::int32_t event, std::int32_t error) {
  if (event == kFdClose && (!connection.received_bytes.empty() || connection.answer_too_large)) {
    AnswerComplete(connection);
    return;
  }
  if (connection.notified_error == 0) connection.notified_error = error;
}

bool IsEvent(std::int32_t event) {
  return event == kFdRead || event == kFdWrite || event == kFdConnect || event == kFdClose;
}

// The pump hands back the session it was started for.
void Deliver(void* session, std::intptr_t wparam, std::int32_t lparam) {
  SockEvent(*static_cast<Session*>(session), wparam, lparam);
}

}  // namespace

void HookWindow(Session& session) { session.event_pump.Start(&Deliver, &session); }

void UnhookWindow(Session& session) { session.event_pump.Stop(); }

void SockEvent(Session& session, std::intptr_t /*wparam*/, std::int32_t lparam) {
  Connection& connection = session.connection;
  const auto bits = static_cast<std::uint32_t>(lparam);
  const auto event = static_cast<std::int32_t>(bits & 0xFFFFu);
  const auto error = static_cast<std::int32_t>(bits >> 16);
  if (error != 0) {
    if (IsEvent(event)) Failed(connection, event, error);
    return;
  }
  switch (lparam) {
    case kFdConnect:
      session.reply_lines.AddItem(u"Connected");
      break;
    case kFdWrite:
      session.reply_lines.AddItem(u"Send OK");
      connection.state = ConnectionState::kReady;
      connection.EmptyReceived();
      break;
    case kFdRead:
      ReadAvailable(connection);
      break;
    case kFdClose:
      AnswerComplete(connection);
      break;
    default:
      break;  // no event of ours
  }
}

}  // namespace ardelink::detail
