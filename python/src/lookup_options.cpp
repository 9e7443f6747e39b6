#include "lookup_options.h"

#include <algorithm>
#include <cmath>

namespace ardelink::python {

LookupOptions MakeOptions(const std::vector<ServerChoice>& servers, double timeout_seconds,
                          int attempts, bool english, bool all_log) {
  LookupOptions options;
  for (const ServerChoice& choice : servers) {
    RegistryServer& server = options.settings.server(choice.registry);
    server.host = choice.host;
    server.port = choice.port;
  }
  const std::chrono::milliseconds limit{std::llround(timeout_seconds * 1000.0)};
  // A tenth of the limit a tick (at most a second): a wait lasts from the
  // limit to 1.1 times it, and the default keeps its tick of one second.
  options.settings.wait_limit = limit;
  options.settings.clock_tick = std::clamp<std::chrono::milliseconds>(
      limit / 10, std::chrono::milliseconds(1), std::chrono::milliseconds(1000));
  (void)attempts;  // the library makes its fixed ten attempts a turn
  options.english = english;
  options.all_log = all_log;
  return options;
}

void Configure(Who& who, const LookupOptions& options) {
  who.FeedChar(kFeed);
  who.AllLog(options.all_log ? kTrue : kFalse);
  who.OrgJapan(options.english ? kFalse : kTrue);
}

}  // namespace ardelink::python
