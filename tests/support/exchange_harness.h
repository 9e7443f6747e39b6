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

// Delivery of the calling thread's socket notifications, for the life of
// the object (what a request does between its start and its end).
class ScopedHook {
 public:
  ScopedHook();
  ~ScopedHook();
  ScopedHook(const ScopedHook&) = delete;
  ScopedHook& operator=(const ScopedHook&) = delete;
};

// One exchange the way the chain makes it: connect, query, and close only
// after both succeeded. The query is UTF-8.
bool Exchange(detail::Session& session, const std::string& host, std::uint16_t port,
              std::string_view query);

// The calling thread's reply lines, in UTF-8.
std::vector<std::string> ReplyLinesUtf8();

}  // namespace ardelink::testing

#endif
