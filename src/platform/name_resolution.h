#ifndef ARDELINK_PLATFORM_NAME_RESOLUTION_H
#define ARDELINK_PLATFORM_NAME_RESOLUTION_H

#include <cstdint>
#include <string>

namespace ardelink::detail {

// All 32 bits set: "no address", which is also 255.255.255.255.
inline constexpr std::uint32_t kInaddrNone = 0xFFFFFFFFu;

// A dotted IPv4 text (in any form inet_addr reads) as an address in network
// byte order, or kInaddrNone.
std::uint32_t ParseDottedIpv4(const std::string& text);

// The first IPv4 address of a host name, in network byte order, waiting no
// longer than `timeout_ms`. 0, or the Winsock number of the failure (11001
// for a name that does not exist, 11002 for a temporary failure, a wait
// that ran out included). Thread-safe; goes through the replaceable
// resolver of system_calls.h.
std::int32_t ResolveIpv4(const std::string& name, int timeout_ms, std::uint32_t* address);

}  // namespace ardelink::detail

#endif
