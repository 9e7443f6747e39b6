#ifndef ARDELINK_HOST_HTTPS_RELAY_H
#define ARDELINK_HOST_HTTPS_RELAY_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ardelink/https_getter.h"

namespace ardelink::host {

// The tool starts as one static program that loads no HTTP or TLS library;
// its RDAP GETs go to a helper program that does (ardelink-fetch), over
// its standard input and output. One request, one response, each a run of
// netstrings ("5:hello,").

std::string EncodeRequest(const HttpsRequest& request);
std::string EncodeResponse(const HttpsResponse& response);

// What one buffered message decodes to: nullopt while it is incomplete,
// or, with `broken` set, when it is no message of ours. `used` is the
// length of the message read.
struct Decoded {
  std::size_t used = 0;
  bool broken = false;
};
std::optional<HttpsRequest> DecodeRequest(std::string_view bytes, Decoded& decoded);
std::optional<HttpsResponse> DecodeResponse(std::string_view bytes, std::size_t longest_body,
                                            Decoded& decoded);

// A getter that runs `helper` (the path of ardelink-fetch) once a thread
// needs one, and hands it each GET; a helper that does not answer within
// the request's wait (and a second) is killed and the GET is unreachable.
std::shared_ptr<HttpsGetter> MakeRelayedHttpsGetter(std::string helper);

// ardelink-fetch beside the running program, or in ../libexec/ardelink.
std::string FetchHelperPath();

}  // namespace ardelink::host

#endif
