#ifndef ARDELINK_FUZZ_FUZZ_SUPPORT_H
#define ARDELINK_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/text.h"
#include "transport/socket_events.h"
#include "transport/wsock_state.h"

namespace ardelink::fuzzing {

inline std::string_view AsBytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The bytes decoded as the transport decodes a whole answer when the
// server closes: UTF-8 or code page 932, then JIS where an ESC is found.
inline detail::Text DecodeAsAnswer(std::string_view bytes) {
  detail::WSockState& ws = detail::ThisThreadWSock();
  ws.EmptyReceived();
  ws.received_bytes.Append(bytes);
  detail::SockEvent(0, detail::kFdClose);
  return std::exchange(ws.answer, detail::Text());
}

}  // namespace ardelink::fuzzing

#endif
