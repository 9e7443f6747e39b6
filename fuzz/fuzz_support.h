#ifndef ARDELINK_FUZZ_FUZZ_SUPPORT_H
#define ARDELINK_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/text.h"
#include "transport/session.h"
#include "transport/socket_events.h"

namespace ardelink::fuzzing {

inline std::string_view AsBytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The bytes decoded as the transport decodes a whole answer when the
// server closes: UTF-8 or code page 932, then JIS where an ESC is found.
inline detail::Text DecodeAsAnswer(detail::Session& session, std::string_view bytes) {
  detail::Connection& connection = session.connection;
  connection.EmptyReceived();
  connection.received_bytes.Append(bytes);
  detail::SockEvent(session, 0, detail::kFdClose);
  return std::exchange(connection.answer, detail::Text());
}

}  // namespace ardelink::fuzzing

#endif
