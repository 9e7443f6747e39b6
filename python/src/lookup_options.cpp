/*
 * Turns the choices of a Python caller into the library's settings, then into the configuration of
 * a lookup service. MakeOptions runs first and fills a LookupOptions; MakeConfig later copies from
 * it and adds what belongs to one call: the cache, the age limit and the bound per server. The
 * options stay unchanged, so one set can serve many calls.
 */
#include "lookup_options.h"

#include <cmath>
#include <utility>

#include "ardelink/https_getter.h"

namespace ardelink::python {

LookupOptions MakeOptions(const std::vector<ServerChoice>& servers, double timeout_seconds,
                          int attempts, bool english, bool all_log, bool ask_special,
                          bool route, double refusal_pause_seconds, bool asn,
                          Transport transport, const std::string& rdap_bootstrap,
                          const std::string& rdap_ca_file) {
  LookupOptions options;
  for (const ServerChoice& choice : servers) {
    // server() gives a reference into the settings, so registries not named in `servers` keep
    // their defaults, and of two choices for one registry the later wins.
    RegistryServer& server = options.settings.server(choice.registry);
    server.host = choice.host;
    server.port = choice.port;
  }
  // Rounded, not cut, to whole milliseconds: 2.5 gives 2500, 0.0004 gives 0.
  options.settings.SetWaitLimit(std::chrono::milliseconds{std::llround(timeout_seconds * 1000.0)});
  options.settings.connection_attempts = attempts;
  options.settings.ask_special = ask_special;
  options.settings.route = route;
  options.settings.refusal_pause =
      std::chrono::milliseconds{std::llround(refusal_pause_seconds * 1000.0)};
  options.settings.transport = transport;
  options.settings.rdap_bootstrap_file = rdap_bootstrap;
  options.settings.rdap_ca_file = rdap_ca_file;
  // The module links the library's archive, which brings its HTTPS getter
  // only where it is named.
  if (transport != Transport::kWhois) options.settings.https_getter = MakeHttpsGetter();
  options.english = english;
  options.all_log = all_log;
  options.asn = asn;
  return options;
}

LookupConfig MakeConfig(const LookupOptions& options, std::shared_ptr<AnswerCache> cache,
                        std::chrono::seconds max_age, unsigned per_server) {
  LookupConfig config;
  config.settings = options.settings;
  config.all_log = options.all_log;
  config.feed = kFeed;
  config.view.english = options.english;
  config.view.with_logs = true;
  config.cache = std::move(cache);
  config.max_age = max_age;
  config.per_server = per_server;
  config.asn = options.asn;
  return config;
}

}  // namespace ardelink::python
