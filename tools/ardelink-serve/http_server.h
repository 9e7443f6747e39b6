#ifndef ARDELINK_SERVE_HTTP_SERVER_H
#define ARDELINK_SERVE_HTTP_SERVER_H

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "connection_queue.h"
#include "deadline_stream.h"
#include "header_gate.h"
#include "refused_connections.h"

namespace ardelink::tool::serve {

// The HTTP library's server with our own connection loop. A connection
// waits in the header gate, on no serving thread, until its next request's
// head is in (or its header limit is over: `answers.late`); then it goes to
// the `connections` serving threads and the line before them, and past
// those it gets `answers.busy`. After its answer, a kept-alive connection
// goes back to the gate. Each request has a whole-request read limit,
// writes a stall limit, and stopping the server ends half-read connections
// at once.
class HttpServer final : public httplib::Server {
 public:
  HttpServer(const ConnectionLimits& limits, std::size_t connections, int stop_fd,
             HeaderGate::Answers answers);
  ~HttpServer() override;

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
  void HeadIn(int sock, std::string head, std::size_t served);
  void Serve(int sock, std::string head, std::size_t served);

  const ConnectionLimits& limits_;
  int stop_fd_;
  const std::string busy_answer_;
  RefusedConnections refused_;
  ConnectionQueue workers_;
  HeaderGate gate_;
  std::atomic<int> requests_in_progress_{0};
};

}  // namespace ardelink::tool::serve

#endif
