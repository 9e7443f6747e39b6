#ifndef ARDELINK_TRANSPORT_CONNECTION_H
#define ARDELINK_TRANSPORT_CONNECTION_H

#include <cstddef>
#include <cstdint>

#include "ardelink/exchange_limit.h"
#include "platform/receive_buffer.h"
#include "platform/tcp_socket.h"
#include "platform/text.h"

namespace ardelink::detail {

// Where the exchange stands. The trace and the transcript never show it.
enum class ConnectionState {
  kNone,        // no exchange yet
  kConnecting,  // connect issued
  kReady,       // connected, ready to send
  kAnswered,    // the server closed after its answer
  kClosed,      // ended, or failed
};

// The connection of one lookup object, shared by its exchange and its
// notification handler.
struct Connection {
  TcpSocket socket;
  bool open = false;
  ExchangeLimiter::Permit permit;  // held while open, when limited
  ConnectionState state = ConnectionState::kNone;

  // The bytes of the answer as they arrive, decoded in one piece into
  // `answer` when the server closes.
  ReceiveBuffer received_bytes;
  Text answer;
  std::size_t answer_size_limit = std::size_t{16} << 20;
  bool answer_too_large = false;

  // The error code of the first notification of this exchange that carried
  // one; it ends the wait under way.
  std::int32_t notified_error = 0;
  // The last query failed because its answer passed the size bound.
  bool last_answer_too_large = false;

  void EmptyReceived();
};

}  // namespace ardelink::detail

#endif
