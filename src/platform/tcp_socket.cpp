/*
 * Wraps one descriptor, turns errno values into Winsock numbers and tells the event pump of each
 * connect, receive and close. A move hands over descriptor and pump together and leaves -1 behind,
 * so a descriptor has one owner to close it.
 */
#include "platform/tcp_socket.h"

#include <poll.h>

#include <cerrno>
#include <utility>

#include "platform/event_pump.h"
#include "platform/system_calls.h"
#include "platform/winsock_errors.h"

namespace ardelink::detail {

TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pump_(std::exchange(other.pump_, nullptr)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  // Without this test a self-move would close the socket it is meant to keep.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    pump_ = std::exchange(other.pump_, nullptr);
  }
  return *this;
}

TcpSocket TcpSocket::Open(EventPump& pump) {
  int fd = CallSocket();
  if (fd >= 0) pump.Selected(fd);
  return TcpSocket(fd, &pump);
}

std::int32_t TcpSocket::Connect(std::uint32_t address, std::uint16_t port) {
  int rc = CallConnect(fd_, address, port);
  // Saved before the pump is told, since calls made there may change errno.
  int error = rc == 0 ? 0 : errno;
  bool under_way = rc == 0 || error == EINPROGRESS || error == EINTR;
  if (pump_ != nullptr) pump_->ConnectIssued(fd_, under_way);
  if (rc == 0) return 0;
  return under_way ? kWsaEWouldBlock : WinsockErrorFromErrno(error);
}

std::int32_t TcpSocket::SetNonBlocking() {
  return CallNonBlocking(fd_) < 0 ? WinsockErrorFromErrno(errno) : 0;
}

TransferResult TcpSocket::Send(const char* bytes, std::size_t size) {
  ssize_t n = CallSend(fd_, bytes, size);
  if (n < 0) return {-1, WinsockErrorFromErrno(errno)};
  return {n, 0};
}

TransferResult TcpSocket::Receive(char* buffer, std::size_t size) {
  ssize_t n = CallRecv(fd_, buffer, size);
  int error = n < 0 ? errno : 0;
  // Like recv on a selected socket, this re-enables the read notification.
  if (pump_ != nullptr) pump_->Received(fd_, n, error);
  if (n < 0) return {-1, WinsockErrorFromErrno(error)};
  return {n, 0};
}

bool TcpSocket::WaitWritable(int timeout_ms) {
  if (fd_ < 0) return true;  // the send itself reports the fault
  pollfd p{fd_, POLLOUT, 0};
  // A timeout and a failed poll both give false. An error or hang-up on the socket gives true, and
  // the next send reports it.
  return CallPoll(&p, 1, timeout_ms) > 0;
}

void TcpSocket::Close() {
  if (fd_ < 0) return;
  // The pump is told first: once closed, the number may be given to a new socket.
  if (pump_ != nullptr) pump_->Closed(fd_);
  CallClose(std::exchange(fd_, -1));
}

}  // namespace ardelink::detail
