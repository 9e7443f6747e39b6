#ifndef ARDELINK_SERVE_API_ROUTES_H
#define ARDELINK_SERVE_API_ROUTES_H

#include <httplib.h>

#include <cstddef>
#include <string>

#include "host/options.h"
#include "lookup_pool.h"
#include "request_guard.h"

namespace ardelink::tool::serve {

struct RouteSettings {
  bool english = false;  // the default of the english parameter
  bool logs = false;     // the default of the logs parameter
  std::size_t body_limit = 1 << 20;
  std::size_t batch_limit = 10000;
  std::size_t batch_window = 8;  // lookups of one batch queued or running at once
  // The language of the server's own texts in records: countries, the
  // range, failures (--lang, or the configuration's).
  Language language = Language::kJapanese;
  bool as_numbers = false;       // extraction finds "AS2497" words too
};

// The page, the JSON API and the error answers; requests for another Host
// than `names` serves are refused first.
void InstallRoutes(httplib::Server& server, LookupPool& pool, const RouteSettings& settings,
                   HostNames names);

// The whole answer, as bytes, to a connection refused before its request
// is read (503, 408): the JSON error and the headers every answer has.
std::string RawErrorAnswer(int status);

}  // namespace ardelink::tool::serve

#endif
