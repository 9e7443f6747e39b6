/*
 * Binds a UDP socket to a free loopback port, points the resolver at it and leaves the queries
 * unread until WasAsked takes one.
 */
#include "support/silent_name_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/system_calls.h"
#include "support/loopback_address.h"

namespace ardelink::testing {

SilentNameServer::SilentNameServer() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa = LoopbackAddress("127.0.0.1", 0);
  socklen_t length = sizeof sa;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return;
  }
  // Port 0 let the kernel choose, and getsockname has since put the real port into sa, still in
  // network byte order.
  detail::SetResolverServers("127.0.0.1:" + std::to_string(ntohs(sa.sin_port)));
}

SilentNameServer::~SilentNameServer() {
  if (fd_ < 0) return;
  detail::SetResolverServers("");
  ::close(fd_);
}

bool SilentNameServer::WasAsked() const {
  char query[512];
  return fd_ >= 0 && ::recv(fd_, query, sizeof query, MSG_DONTWAIT) > 0;
}

}  // namespace ardelink::testing
