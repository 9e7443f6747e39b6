/*
 * Turns dotted text or a host name into an IPv4 address, reporting resolver failures as Winsock
 * numbers.
 */
#include "platform/name_resolution.h"

#include <arpa/inet.h>

#include "platform/system_calls.h"
#include "platform/winsock_errors.h"

namespace ardelink::detail {

std::uint32_t ParseDottedIpv4(const std::string& text) {
  return static_cast<std::uint32_t>(inet_addr(text.c_str()));
}

std::int32_t ResolveIpv4(const std::string& name, int timeout_ms, std::uint32_t* address) {
  std::uint32_t found = kInaddrNone;
  // EAI_SYSTEM is mapped through errno, so a stale value must not pass for its cause.
  errno = 0;
  const int rc = CallResolve(name.c_str(), &found, timeout_ms);
  if (rc != 0) return WinsockErrorFromGai(rc);
  *address = found;
  return 0;
}

}  // namespace ardelink::detail
