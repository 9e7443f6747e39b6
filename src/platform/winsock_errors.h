#ifndef ARDELINK_PLATFORM_WINSOCK_ERRORS_H
#define ARDELINK_PLATFORM_WINSOCK_ERRORS_H

#include <cstdint>

namespace ardelink::detail {

// Winsock numbers, the vocabulary of the socket error texts.
inline constexpr std::int32_t kWsaEWouldBlock = 10035;
inline constexpr std::int32_t kWsaEMsgSize = 10040;

// Maps an errno value of a socket call onto its Winsock number.
std::int32_t WinsockErrorFromErrno(int errno_value);

// Maps a getaddrinfo() result onto its Winsock number.
std::int32_t WinsockErrorFromGai(int gai_error);

}  // namespace ardelink::detail

#endif
