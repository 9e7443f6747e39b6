// The event pump on poll(2).
#include <poll.h>

#include "platform/event_pump.h"
#include "platform/system_calls.h"
#include "platform/winsock_errors.h"

namespace ardelink::detail {
namespace {

int BytesWaiting(int fd) { return CallBytesWaiting(fd); }

// The socket's own error, or `otherwise` when it reports none.
int SocketError(int fd, int otherwise) {
  const int error = CallPendingError(fd);
  return error != 0 ? error : otherwise;
}

std::int32_t WithError(std::int32_t event, int errno_value) {
  auto code = static_cast<std::uint32_t>(WinsockErrorFromErrno(errno_value)) & 0xFFFFu;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(event) | code << 16);
}

}  // namespace

void EventPump::Selected(int fd) {
  fd_ = fd;
  phase_ = Phase::kIdle;
  read_armed_ = false;
  peer_closed_ = false;
  receive_errno_ = 0;
}

void EventPump::ConnectIssued(int fd, bool under_way) {
  // A connect that failed at once posts nothing.
  if (Current(fd)) phase_ = under_way ? Phase::kConnecting : Phase::kDone;
}

void EventPump::Received(int fd, std::ptrdiff_t count, int errno_value) {
  if (!Current(fd)) return;
  read_armed_ = true;
  if (count == 0) peer_closed_ = true;
  if (count < 0 && errno_value != EAGAIN && errno_value != EWOULDBLOCK && errno_value != EINTR) {
    receive_errno_ = errno_value;
  }
}

void EventPump::Closed(int fd) {
  if (Current(fd)) {
    fd_ = -1;
    phase_ = Phase::kIdle;
  }
}

void EventPump::Pass(int timeout_ms) {
  if (timeout_ms < 0) timeout_ms = 0;
  pollfd p{fd_, 0, 0};
  bool watching = handler_ != nullptr && (phase_ == Phase::kConnecting || phase_ == Phase::kConnected);
  if (watching) {
    // Only what can yield a notification is asked for, so a wait with
    // nothing to report sleeps in poll() instead of spinning.
    if (phase_ == Phase::kConnecting) p.events = POLLOUT;
    if (phase_ == Phase::kConnected && read_armed_) p.events = POLLIN | POLLRDHUP;
  }
  // An interrupted poll ends the pass early; the caller's wait goes on.
  int n = CallPoll(watching ? &p : nullptr, watching ? 1 : 0, timeout_ms);
  if (n <= 0 || p.revents == 0) return;
  if (phase_ == Phase::kConnecting) {
    FinishConnect(p.revents);
  } else {
    ReportReading(p.revents);
  }
}

void EventPump::Deliver(std::int32_t lparam) {
  if (handler_ != nullptr) handler_(context_, fd_, lparam);
}

void EventPump::FinishConnect(short revents) {
  int error = SocketError(fd_, (revents & POLLOUT) != 0 ? 0 : ENOTCONN);
  if (error != 0) {
    phase_ = Phase::kDone;
    Deliver(WithError(kConnect, error));
    return;
  }
  const int fd = fd_;
  phase_ = Phase::kConnected;
  read_armed_ = true;
  Deliver(kConnect);
  if (Current(fd) && phase_ == Phase::kConnected) Deliver(kWrite);
}

void EventPump::ReportReading(short revents) {
  const int fd = fd_;
  // What arrived before a reset is still read first: those bytes may be
  // the whole answer.
  const bool failed = (revents & (POLLERR | POLLNVAL)) != 0;
  if (read_armed_ && (revents & POLLNVAL) == 0 && BytesWaiting(fd_) > 0) {
    read_armed_ = false;  // until the handler receives
    Deliver(kRead);
    if (!Current(fd) || phase_ != Phase::kConnected) return;
  }
  if (receive_errno_ != 0 || failed) {
    phase_ = Phase::kDone;
    Deliver(WithError(kClose, receive_errno_ != 0 ? receive_errno_ : SocketError(fd_, ECONNRESET)));
    return;
  }
  // The peer's end of the stream, once everything before it has been read;
  // a hang-up ends the connection even with bytes left unread.
  bool ended = peer_closed_ ||
               ((revents & POLLRDHUP) != 0 && BytesWaiting(fd_) == 0) ||
               (revents & POLLHUP) != 0;
  if (ended) {
    phase_ = Phase::kDone;
    Deliver(kClose);
  }
}

}  // namespace ardelink::detail
