#include "support/never_accepting_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "support/loopback_address.h"

namespace ardelink::testing {
namespace {

// A connection the kernel completes arrives in well under this on loopback.
constexpr int kHandshakeWaitMs = 200;
// A queue of length 0 is full after one connection; this bounds the search.
constexpr int kMaxFillers = 16;

// Starts a connection; true when the kernel completed it in time.
bool ConnectCompletes(int fd, const sockaddr_in& to) {
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
  pollfd p{fd, POLLOUT, 0};
  if (poll(&p, 1, kHandshakeWaitMs) <= 0) return false;
  int error = 0;
  socklen_t length = sizeof error;
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
  return error == 0;
}

}  // namespace

NeverAcceptingListener::NeverAcceptingListener(Queue queue, const std::string& address) {
  sockaddr_in sa = LoopbackAddress(address, 0);
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t length = sizeof sa;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      listen(listener_, queue == Queue::kFull ? 0 : SOMAXCONN) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
    if (listener_ >= 0) close(listener_);
    throw std::runtime_error("cannot listen on " + address);
  }
  port_ = ntohs(sa.sin_port);
  if (queue == Queue::kRoom) return;

  // Connect until one connection is left under way: from then on the
  // queue is full. That last one stays too, so nothing frees a place.
  for (int i = 0; i < kMaxFillers; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    fillers_.push_back(fd);
    if (!ConnectCompletes(fd, sa)) return;
  }
  Release();
  throw std::runtime_error("the accept queue never filled");
}

NeverAcceptingListener::~NeverAcceptingListener() { Release(); }

void NeverAcceptingListener::Release() {
  for (int fd : fillers_) close(fd);
  fillers_.clear();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

}  // namespace ardelink::testing
