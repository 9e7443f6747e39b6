#ifndef ARDELINK_RDAP_RDAP_QUERY_H
#define ARDELINK_RDAP_RDAP_QUERY_H

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ardelink/address.h"
#include "ardelink/https_getter.h"
#include "rdap/bootstrap.h"
#include "rdap/json_bounds.h"
#include "rdap/network_object.h"

namespace ardelink::detail {

// How an RDAP query is asked: the same wait, attempts and answer bound as
// port 43.
struct RdapAsk {
  std::chrono::milliseconds wait{10000};
  int attempts = 1;
  std::size_t longest_body = kLongestRdapBody;
  std::string ca_file;
};

struct RdapAnswer {
  enum class Kind {
    kNetwork,      // a network object that holds the address
    kNotFound,     // the service holds no such network (404), or one not holding it
    kPlaceholder,  // the whole space, a block of another region, a stub
    kRefused,      // 429, or a 403 that says the client asks too much
    kUnreachable,  // no answer came in any attempt
    kFailed,       // an answer that is no network: bounds, JSON, a redirect out of bounds
    kNoService,    // the bootstrap names no service for the address
  };
  Kind kind = Kind::kNoService;
  std::optional<RdapNetwork> network;
  std::string host;  // the RDAP host that gave the last answer
  // Each exchange: the URL, what came (the JSON text, or why nothing came),
  // and whether an answer came.
  struct Exchange {
    std::string url;
    std::string text;
    bool answered = false;
  };
  std::vector<Exchange> exchanges;
  std::string failure;
  std::optional<std::chrono::seconds> retry_after;
};

// The host of an https URL ("rdap.db.ripe.net"), or empty.
std::string HostOfUrl(const std::string& url);

// Whether a redirect may lead to `host`: a service the bootstrap names, or
// a national registry's service a regional one hands its members' data to.
bool RedirectAllowed(const RdapBootstrap& bootstrap, const std::string& host);

// Asks the bootstrap's service for the network holding `address`.
// Redirects are followed, at most three, to hosts the bootstrap names.
RdapAnswer AskRdap(HttpsGetter& getter, const RdapBootstrap& bootstrap, const Address& address,
                   const RdapAsk& ask);

}  // namespace ardelink::detail

#endif
