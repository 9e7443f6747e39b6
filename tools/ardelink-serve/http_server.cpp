#include "http_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "connection_queue.h"

namespace ardelink::tool::serve {
namespace {

thread_local bool close_after_response = false;

}  // namespace

HttpServer::HttpServer(const ConnectionLimits& limits, int stop_fd, std::string busy_answer)
    : limits_(limits), stop_fd_(stop_fd), refused_(std::move(busy_answer)) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limits.keep_alive);
  set_keep_alive_timeout(static_cast<time_t>(seconds.count()));
  set_keep_alive_max_count(limits.requests_per_connection);
}

void HttpServer::WidenBacklog(int backlog) {
  const socket_t sock = svr_sock_;
  if (sock != INVALID_SOCKET) ::listen(sock, backlog);
}

void HttpServer::CloseAfterResponse() { close_after_response = true; }

bool HttpServer::process_and_close_socket(socket_t sock) {
  if (ConnectionQueue::Refusing()) {
    refused_.Refuse(sock);
    return true;
  }
  DeadlineStream stream(sock, stop_fd_, limits_);
  for (std::size_t served = 0; served < limits_.requests_per_connection; ++served) {
    if (served > 0 && !stream.WaitForNextRequest()) break;
    stream.StartRequest();
    close_after_response = false;
    const bool last = served + 1 == limits_.requests_per_connection || !is_running();
    bool closed = false;
    ++requests_in_progress_;
    const bool written = process_request(stream, last, closed, [&](httplib::Request& request) {
      stream.get_remote_ip_and_port(request.remote_addr, request.remote_port);
      stream.HeadersRead();
    });
    --requests_in_progress_;
    if (close_after_response) {
      // Its body may be unread: closing now would reset the connection
      // before the client has read the answer.
      refused_.CloseGently(sock);
      return true;
    }
    if (!written || closed || last) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

}  // namespace ardelink::tool::serve
