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

// The first IPv4 address of a host name, in network byte order, or
// kInaddrNone when the name cannot be resolved. Thread-safe; goes through
// the replaceable resolver of system_calls.h.
std::uint32_t ResolveIpv4(const std::string& name);

}  // namespace ardelink::detail

#endif
