#ifndef ARDELINK_PLATFORM_EVENT_PUMP_H
#define ARDELINK_PLATFORM_EVENT_PUMP_H

#include <cstdint>

namespace ardelink::detail {

// The message pass of one lookup object. It turns the readiness of the
// object's socket into the notifications a selected Winsock socket would
// post, in the same order: connect, write, read (again after each receive
// while data is waiting), close. Each goes to the handler as
// (context, socket, event | error << 16), from inside Pass(). A failed
// connect gives the connect notification with its error and nothing more;
// a reset gives the close notification with its error. A pump serves one
// thread at a time.
class EventPump {
 public:
  // Event codes, as Winsock numbers them.
  static constexpr std::int32_t kRead = 1;
  static constexpr std::int32_t kWrite = 2;
  static constexpr std::int32_t kConnect = 16;
  static constexpr std::int32_t kClose = 32;

  using Handler = void (*)(void* context, std::intptr_t socket, std::int32_t lparam);

  // Start and stop delivery. While stopped, readiness stays pending.
  void Start(Handler handler, void* context) {
    handler_ = handler;
    context_ = context;
  }
  void Stop() {
    handler_ = nullptr;
    context_ = nullptr;
  }

  // One message pass: waits until the socket has something to report or
  // `timeout_ms` passes (0: only looks), then delivers what it has. With
  // nothing to report it sleeps the whole timeout: it never spins.
  void Pass(int timeout_ms);

  // The socket layer tells the pump what the socket does.
  void Selected(int fd);
  void ConnectIssued(int fd, bool under_way);
  void Received(int fd, std::ptrdiff_t count, int errno_value);
  void Closed(int fd);

 private:
  enum class Phase { kIdle, kConnecting, kConnected, kDone };

  void Deliver(std::int32_t lparam);
  void FinishConnect(short revents);
  void ReportReading(short revents);
  bool Current(int fd) const { return fd_ >= 0 && fd_ == fd; }

  Handler handler_ = nullptr;
  void* context_ = nullptr;
  int fd_ = -1;
  Phase phase_ = Phase::kIdle;
  bool read_armed_ = false;  // a receive since the last read notification
  bool peer_closed_ = false;  // a receive found the end of the stream
  int receive_errno_ = 0;    // a receive failed for good
};

}  // namespace ardelink::detail

#endif
