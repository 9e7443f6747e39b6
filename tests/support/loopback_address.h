#ifndef ARDELINK_TESTS_SUPPORT_LOOPBACK_ADDRESS_H
#define ARDELINK_TESTS_SUPPORT_LOOPBACK_ADDRESS_H

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ardelink::testing {

// The socket address of address:port. Test servers bind nothing but the
// loopback range, so any other address is refused.
inline sockaddr_in LoopbackAddress(const std::string& address, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
      (ntohl(sa.sin_addr.s_addr) >> 24) != 127) {
    throw std::invalid_argument("not a loopback address: " + address);
  }
  return sa;
}

}  // namespace ardelink::testing

#endif
