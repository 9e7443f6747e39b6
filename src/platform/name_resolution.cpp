#include "platform/name_resolution.h"

#include <arpa/inet.h>

#include "platform/system_calls.h"

namespace ardelink::detail {

std::uint32_t ParseDottedIpv4(const std::string& text) {
  return static_cast<std::uint32_t>(inet_addr(text.c_str()));
}

std::uint32_t ResolveIpv4(const std::string& name) {
  std::uint32_t address = kInaddrNone;
  if (CallResolve(name.c_str(), &address) != 0) return kInaddrNone;
  return address;
}

}  // namespace ardelink::detail
