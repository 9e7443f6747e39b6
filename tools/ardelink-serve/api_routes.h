#ifndef ARDELINK_SERVE_API_ROUTES_H
#define ARDELINK_SERVE_API_ROUTES_H

#include <httplib.h>

#include <cstddef>

#include "lookup_pool.h"

namespace ardelink::tool::serve {

struct RouteSettings {
  bool english = false;  // the default of the english parameter
  bool logs = false;     // the default of the logs parameter
  std::size_t body_limit = 1 << 20;
  std::size_t batch_limit = 10000;
  std::size_t batch_window = 8;  // lookups of one batch queued or running at once
};

// The page, the JSON API and the error answers.
void InstallRoutes(httplib::Server& server, LookupPool& pool, const RouteSettings& settings);

}  // namespace ardelink::tool::serve

#endif
