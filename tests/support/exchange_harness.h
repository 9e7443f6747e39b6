#ifndef ARDELINK_TESTS_SUPPORT_EXCHANGE_HARNESS_H
#define ARDELINK_TESTS_SUPPORT_EXCHANGE_HARNESS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ardelink/settings.h"
#include "transport/session.h"

namespace ardelink::testing {

// Waits of 100 ms counted in ticks of 10 ms: a wait gives up after 100 to
// 110 ms.
Settings ShortWaitSettings();

// Delivery of the session's socket notifications, for the life of the
// object (what a request does between its start and its end).
class ScopedHook {
 public:
  explicit ScopedHook(detail::Session& session);
  ~ScopedHook();
  ScopedHook(const ScopedHook&) = delete;
  ScopedHook& operator=(const ScopedHook&) = delete;

 private:
  detail::Session& session_;
};

// One exchange the way the chain makes it: connect, query, and close only
// after both succeeded. The query is UTF-8.
bool Exchange(detail::Session& session, const std::string& host, std::uint16_t port,
              std::string_view query);

// The session's reply lines, in UTF-8.
std::vector<std::string> ReplyLinesUtf8(const detail::Session& session);

}  // namespace ardelink::testing

#endif
