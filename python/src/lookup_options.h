#ifndef ARDELINK_PYTHON_LOOKUP_OPTIONS_H
#define ARDELINK_PYTHON_LOOKUP_OPTIONS_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ardelink/answer_cache.h"
#include "ardelink/lookups.h"
#include "ardelink/settings.h"

namespace ardelink::python {

// A registry's server as the Python layer checked it.
struct ServerChoice {
  Registry registry;
  std::string host;
  std::uint16_t port;
};

// What a Python caller chose for its lookups, already checked by the
// Python layer (names, ranges, types).
struct LookupOptions {
  Settings settings;
  bool english = false;
  bool all_log = false;
  bool asn = false;  // digits alone are an AS number
};

// `refusal_pause_seconds`: how long a registry that refused is not asked
// again (Settings::refusal_pause).
LookupOptions MakeOptions(const std::vector<ServerChoice>& servers, double timeout_seconds,
                          int attempts, bool english, bool all_log, bool ask_special,
                          bool route, double refusal_pause_seconds, bool asn = false,
                          Transport transport = Transport::kWhois,
                          const std::string& rdap_bootstrap = {},
                          const std::string& rdap_ca_file = {});

// The transcript separator of the Python package: a line feed, as the
// tool's, so that a transcript kept in a shared cache reads the same.
inline constexpr const char* kFeed = "\n";

// The service's configuration for the lookups of one Python call. Every
// Answer carries its transcript. `cache` may be null; `per_server` 0 means
// no bound.
LookupConfig MakeConfig(const LookupOptions& options, std::shared_ptr<AnswerCache> cache,
                        std::chrono::seconds max_age, unsigned per_server);

}  // namespace ardelink::python

#endif
