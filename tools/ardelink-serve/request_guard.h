#ifndef ARDELINK_SERVE_REQUEST_GUARD_H
#define ARDELINK_SERVE_REQUEST_GUARD_H

#include <httplib.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardelink::tool::serve {

// Why a request is turned away before any route sees it.
struct Refusal {
  int status;
  std::string message;
};

// The names a request's Host may give. A page of any site can make the
// browser send requests to loopback under a name of its own (DNS
// rebinding); only the listening address's names and the operator's
// --allow-host names are served.
class HostNames {
 public:
  // `listen_host` as --listen gave it (without brackets); `allowed` as
  // --allow-host gives them: a name alone matches it with any port.
  HostNames(std::string_view listen_host, int port, const std::vector<std::string>& allowed);

  bool Serves(std::string_view host) const;

 private:
  std::string port_;
  std::vector<std::string> own_;      // names that need the listening port
  std::vector<std::string> allowed_;  // name, or name:port
};

// A body whose length the server and a proxy in front of it could read
// differently (both Content-Length and Transfer-Encoding, two lengths, an
// encoding other than chunked, a body on a GET) is refused, and its
// connection closed.
std::optional<Refusal> CheckFraming(const httplib::Request& request);

// 400 without one Host header, 421 for a Host this server does not serve.
std::optional<Refusal> CheckHost(const httplib::Request& request, const HostNames& names);

// The API answers no other site's page: Sec-Fetch-Site must be same-origin
// or none, and an Origin must be this Host's. Clients that send neither
// (scripts, curl) pass.
std::optional<Refusal> CheckSameOrigin(const httplib::Request& request);

// A JSON body: a browser can send a text/plain or form body to another
// site without asking first, never an application/json one.
std::optional<Refusal> CheckJsonBody(const httplib::Request& request, std::size_t body_limit);

}  // namespace ardelink::tool::serve

#endif
