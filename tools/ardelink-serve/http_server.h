#ifndef ARDELINK_SERVE_HTTP_SERVER_H
#define ARDELINK_SERVE_HTTP_SERVER_H

#include <httplib.h>

#include <atomic>
#include <string>

#include "deadline_stream.h"
#include "refused_connections.h"

namespace ardelink::tool::serve {

// The HTTP library's server with our own connection loop: each request has
// a short limit for its headers and a whole-request read limit, writes a
// stall limit, and stopping the server ends idle and half-read connections
// at once. A connection past the queue gets `busy_answer` (the raw bytes of
// a 503) without a byte of it read.
class HttpServer final : public httplib::Server {
 public:
  HttpServer(const ConnectionLimits& limits, int stop_fd, std::string busy_answer);

  // Lets more connections wait for accept than the library's own backlog.
  void WidenBacklog(int backlog);

  // A handler asks for the connection to be closed after its response
  // (its request body may be left unread, say). Same thread as the request.
  static void CloseAfterResponse();

  // Requests being read, handled or answered right now. The library cuts a
  // streamed answer short once the server is stopped, so stopping waits for
  // this to reach 0 first.
  int requests_in_progress() const { return requests_in_progress_; }

 private:
  bool process_and_close_socket(socket_t sock) override;

  const ConnectionLimits& limits_;
  int stop_fd_;
  RefusedConnections refused_;
  std::atomic<int> requests_in_progress_{0};
};

}  // namespace ardelink::tool::serve

#endif
