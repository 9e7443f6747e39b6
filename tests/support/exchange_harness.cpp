/*
 * Test helpers around a session: settings with short waits, a hook held for a scope, one
 * connect-query-close exchange, and a copy of the session's reply lines as UTF-8.
 */
#include "support/exchange_harness.h"

#include "platform/codepage.h"
#include "transport/query_connection.h"
#include "transport/reply_lines.h"
#include "transport/socket_events.h"

namespace ardelink::testing {

Settings ShortWaitSettings() {
  Settings s;
  s.wait_limit = std::chrono::milliseconds(100);
  s.clock_tick = std::chrono::milliseconds(10);
  return s;
}

// Only a reference is kept, so the session must outlive this object.
ScopedHook::ScopedHook(detail::Session& session) : session_(session) {
  detail::HookWindow(session_);
}
ScopedHook::~ScopedHook() { detail::UnhookWindow(session_); }

// A failed connect or query returns at once without SockClose, so the caller still has the session
// as that step left it.
bool Exchange(detail::Session& session, const std::string& host, std::uint16_t port,
              std::string_view query) {
  if (!detail::SockConnect(session, host, port)) return false;
  if (!detail::SockQuery(session, detail::DecodeUtf8(query))) return false;
  detail::SockClose(session);
  return true;
}

std::vector<std::string> ReplyLinesUtf8(const detail::Session& session) {
  std::vector<std::string> lines;
  const auto& list = session.reply_lines;
  for (std::ptrdiff_t i = 0; i < list.ListCount(); ++i) {
    lines.push_back(detail::EncodeUtf8(list.List(i)));
  }
  return lines;
}

}  // namespace ardelink::testing
