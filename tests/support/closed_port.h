#ifndef ARDELINK_TESTS_SUPPORT_CLOSED_PORT_H
#define ARDELINK_TESTS_SUPPORT_CLOSED_PORT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace ardelink::testing {

// A loopback port nobody listens on: every connect is refused at once, as
// behind a firewall that rejects port 43.
inline std::uint16_t ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof bound;
  bind(fd, reinterpret_cast<sockaddr*>(&bound), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
  close(fd);
  return ntohs(bound.sin_port);
}

}  // namespace ardelink::testing

#endif
