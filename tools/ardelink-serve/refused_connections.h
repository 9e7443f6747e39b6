#ifndef ARDELINK_SERVE_REFUSED_CONNECTIONS_H
#define ARDELINK_SERVE_REFUSED_CONNECTIONS_H

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace ardelink::tool::serve {

// Connections turned away before their request (or its body) is read. The
// answer is written at once (a 503 fits an empty send buffer); the socket
// is then kept a moment, its input read and dropped, so that the client
// reads the answer instead of a reset for the request it was still
// sending. One thread watches them all; past `held` of them, a socket is
// closed at once.
class RefusedConnections {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RefusedConnections(std::size_t held = 1024,
                              std::chrono::milliseconds linger = std::chrono::milliseconds(1000));
  ~RefusedConnections();
  RefusedConnections(const RefusedConnections&) = delete;
  RefusedConnections& operator=(const RefusedConnections&) = delete;

  // Writes the answer (the whole raw bytes of a short error) and takes the
  // socket over; it is closed here later.
  void Refuse(int socket, std::string_view answer);
  // Takes over a socket whose answer is written but whose input may not
  // have been read (a refused body): it is shut for sending and closed here
  // once the client has closed or the moment is over.
  void CloseGently(int socket);

 private:
  struct Held {
    int socket;
    Clock::time_point until;
  };
  void Watch();
  void Wake() const;

  const std::size_t held_limit_;
  const std::chrono::milliseconds linger_;
  int wake_fd_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<Held> held_;
  std::thread watcher_;
};

}  // namespace ardelink::tool::serve

#endif
