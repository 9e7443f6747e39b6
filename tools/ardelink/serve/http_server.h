#ifndef ARDELINK_TOOLS_SERVE_HTTP_SERVER_H
#define ARDELINK_TOOLS_SERVE_HTTP_SERVER_H

#include <httplib.h>

#include "deadline_stream.h"

namespace ardelink::tool::serve {

// The HTTP library's server with our own connection loop: each request has
// a whole-request read limit, writes a stall limit, and stopping the server
// ends idle and half-read connections at once.
class HttpServer final : public httplib::Server {
 public:
  HttpServer(const ConnectionLimits& limits, int stop_fd);

  // Lets more connections wait for accept than the library's own backlog.
  void WidenBacklog(int backlog);

  // A handler asks for the connection to be closed after its response
  // (its request body may be left unread, say). Same thread as the request.
  static void CloseAfterResponse();

 private:
  bool process_and_close_socket(socket_t sock) override;

  const ConnectionLimits& limits_;
  int stop_fd_;
};

}  // namespace ardelink::tool::serve

#endif
