#ifndef ARDELINK_TRANSPORT_SOCKET_EVENTS_H
#define ARDELINK_TRANSPORT_SOCKET_EVENTS_H

#include <cstdint>

namespace ardelink::detail {

class Session;

// Notification event codes, as the socket reports them.
inline constexpr std::int32_t kFdRead = 1;
inline constexpr std::int32_t kFdWrite = 2;
inline constexpr std::int32_t kFdConnect = 16;
inline constexpr std::int32_t kFdClose = 32;

// Start and stop delivery of the session's socket notifications to
// SockEvent.
void HookWindow(Session& session);
void UnhookWindow(Session& session);

// Handles one notification: lparam holds the event code in its low 16 bits
// and an error code in its high 16 bits. A notification that carries an
// error code changes neither the state nor the reply lines: it ends the
// wait under way with that code, except a close after bytes came, which
// ends the answer as a plain close does.
void SockEvent(Session& session, std::intptr_t wparam, std::int32_t lparam);

}  // namespace ardelink::detail

#endif
