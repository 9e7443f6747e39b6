#ifndef ARDELINK_HTTPS_GETTER_H
#define ARDELINK_HTTPS_GETTER_H

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "ardelink/export.h"

namespace ardelink {

// One HTTPS GET as the RDAP transport asks it: the certificate checked
// against the system's trust store (and `ca_file`, when given, as well),
// no redirect followed (the caller decides which it follows), the body
// bounded.
struct HttpsRequest {
  std::string url;
  std::chrono::milliseconds wait{10000};  // the whole exchange, connect to last byte
  std::size_t longest_body = std::size_t{1} << 20;
  std::string ca_file;  // PEM certificates trusted besides the system's
};

struct HttpsResponse {
  enum class Outcome {
    kAnswered,      // a status line came, and a body within the bound
    kUnreachable,   // no answer: name, connect, TLS or certificate, or the wait ran out
    kBodyTooLarge,  // the body passed longest_body: what came is dropped
  };
  Outcome outcome = Outcome::kUnreachable;
  long status = 0;  // the HTTP status of an answer
  std::string body;
  std::string location;  // of a redirect: the Location, resolved against the URL
  // A Retry-After in seconds (a date is read as the seconds until it).
  std::optional<std::chrono::seconds> retry_after;
  std::string failure;  // why there is no answer, for the transcript and the user
};

// What makes the GETs. Hosts pick one: the library's own (MakeHttpsGetter)
// or one of theirs (a program that must not load the HTTP library at each
// start can run it in another process). Get may be called from several
// threads at once.
class ARDELINK_API HttpsGetter {
 public:
  virtual ~HttpsGetter();
  virtual HttpsResponse Get(const HttpsRequest& request) = 0;
};

// The library's getter over libcurl. Null when the library was built
// without it.
ARDELINK_API std::shared_ptr<HttpsGetter> MakeHttpsGetter();

}  // namespace ardelink

#endif
