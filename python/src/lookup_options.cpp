/*
 * Turns the values a Python caller chose into library settings, and applies to a Who the choices
 * that its settings do not carry.
 */
#include "lookup_options.h"

#include <cmath>

namespace ardelink::python {

LookupOptions MakeOptions(const std::vector<ServerChoice>& servers, double timeout_seconds,
                          int attempts, bool english, bool all_log) {
  LookupOptions options;
  // A registry not listed keeps its default server; one listed twice gets the later entry.
  for (const ServerChoice& choice : servers) {
    RegistryServer& server = options.settings.server(choice.registry);
    server.host = choice.host;
    server.port = choice.port;
  }
  // Rounded to whole milliseconds: 2.5 becomes 2500, 0.0004 becomes 0.
  options.settings.SetWaitLimit(std::chrono::milliseconds{std::llround(timeout_seconds * 1000.0)});
  options.settings.connection_attempts = attempts;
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
