#ifndef ARDELINK_PLATFORM_TCP_SOCKET_H
#define ARDELINK_PLATFORM_TCP_SOCKET_H

#include <cstddef>
#include <cstdint>

namespace ardelink::detail {

class EventPump;

// The outcome of a transfer: the byte count (0 for a closed peer on a read),
// or -1 with the Winsock number of the failure.
struct TransferResult {
  std::ptrdiff_t count = -1;
  std::int32_t error = 0;
};

// A non-blocking IPv4 TCP socket that reports its progress to the event pump
// it was opened for, the way a selected Winsock socket posts its
// notifications. Errors are Winsock numbers. Closes itself once.
class TcpSocket {
 public:
  TcpSocket() = default;
  ~TcpSocket() { Close(); }
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // A new socket, already selected for the four notifications of `pump`,
  // which outlives it; not valid() when the system refused one.
  static TcpSocket Open(EventPump& pump);

  bool valid() const { return fd_ >= 0; }
  int handle() const { return fd_; }

  // Starts connecting to an address and port (network byte order for the
  // address). 0 when connected at once, the Winsock "would block" number
  // when the connection is under way, any other number when it failed.
  std::int32_t Connect(std::uint32_t address, std::uint16_t port);

  // Sets non-blocking mode; 0 or the Winsock number of the failure.
  std::int32_t SetNonBlocking();

  TransferResult Send(const char* bytes, std::size_t size);
  TransferResult Receive(char* buffer, std::size_t size);

  // Blocks until the socket can take more bytes, or `timeout_ms` passes.
  bool WaitWritable(int timeout_ms);

  // Ends the connection; no notification arrives for it afterwards.
  void Close();

 private:
  TcpSocket(int fd, EventPump* pump) : fd_(fd), pump_(pump) {}
  int fd_ = -1;
  EventPump* pump_ = nullptr;
};

}  // namespace ardelink::detail

#endif
