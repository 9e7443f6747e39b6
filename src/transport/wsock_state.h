#ifndef ARDELINK_TRANSPORT_WSOCK_STATE_H
#define ARDELINK_TRANSPORT_WSOCK_STATE_H

#include <cstddef>
#include <cstdint>
#include "ardelink/exchange_limit.h"
#include "platform/receive_buffer.h"
#include "platform/tcp_socket.h"
#include "platform/text.h"

namespace ardelink::detail {

// The connection module's state of one thread, shared by the exchange and
// the notification handler.
struct WSockState {
  TcpSocket lngSock;
  bool connection_open = false;
  ExchangeLimiter::Permit permit;  // held while connection_open, when limited
  Text connection_state;  // "", "1", "4", "5" or "0"

  // strRecvBuf: the bytes of the answer as they arrive, decoded in one piece
  // into `answer` when the server closes.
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

WSockState& ThisThreadWSock();

}  // namespace ardelink::detail

#endif
