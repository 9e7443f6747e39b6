#ifndef ARDELINK_TESTS_SUPPORT_NEVER_ACCEPTING_LISTENER_H
#define ARDELINK_TESTS_SUPPORT_NEVER_ACCEPTING_LISTENER_H

#include <cstdint>
#include <string>
#include <vector>

namespace ardelink::testing {

// A loopback port that listens but never accepts.
//
// With room in its accept queue the kernel still completes the handshake,
// so a client connects and may send; it only never hears back. With a full
// queue the kernel drops every new handshake, so a connect stays under way
// until the client gives up: a server that never answers the connection.
class NeverAcceptingListener {
 public:
  enum class Queue { kRoom, kFull };

  explicit NeverAcceptingListener(Queue queue, const std::string& address = "127.0.0.1");
  ~NeverAcceptingListener();
  NeverAcceptingListener(const NeverAcceptingListener&) = delete;
  NeverAcceptingListener& operator=(const NeverAcceptingListener&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  void Release();

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::vector<int> fillers_;  // the connections that fill the queue
};

}  // namespace ardelink::testing

#endif
