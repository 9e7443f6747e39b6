#include "http_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace ardelink::tool::serve {
namespace {

thread_local bool close_after_response = false;

// The library's accept loop hands each connection over right away: it goes
// to the header gate, which never blocks. Ending the loop ends the
// serving threads, after they have served what waits.
class HandOver final : public httplib::TaskQueue {
 public:
  explicit HandOver(ConnectionQueue& workers) : workers_(workers) {}
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override { workers_.Shutdown(); }

 private:
  ConnectionQueue& workers_;
};

}  // namespace

HttpServer::HttpServer(const ConnectionLimits& limits, std::size_t connections, int stop_fd,
                       HeaderGate::Answers answers)
    : limits_(limits),
      stop_fd_(stop_fd),
      busy_answer_(answers.busy),
      workers_(connections),
      gate_([this](int sock, std::string head,
                   std::size_t served) { HeadIn(sock, std::move(head), served); },
            refused_, std::move(answers), limits) {
  new_task_queue = [this] { return new HandOver(workers_); };
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limits.keep_alive);
  set_keep_alive_timeout(static_cast<time_t>(seconds.count()));
  set_keep_alive_max_count(limits.requests_per_connection);
}

// Serving threads end first: they hand kept-alive connections to the
// gate, which then refuses what comes in until it ends too.
HttpServer::~HttpServer() { workers_.Shutdown(); }

void HttpServer::WidenBacklog(int backlog) {
  const socket_t sock = svr_sock_;
  if (sock != INVALID_SOCKET) ::listen(sock, backlog);
}

void HttpServer::CloseAfterResponse() { close_after_response = true; }

bool HttpServer::process_and_close_socket(socket_t sock) {
  gate_.Admit(sock);
  return true;
}

void HttpServer::HeadIn(int sock, std::string head, std::size_t served) {
  auto job = [this, sock, head = std::move(head), served]() mutable {
    Serve(sock, std::move(head), served);
  };
  if (!workers_.TryAdd(std::move(job))) refused_.Refuse(sock, busy_answer_);
}

void HttpServer::Serve(int sock, std::string head, std::size_t served) {
  DeadlineStream stream(sock, stop_fd_, limits_, std::move(head));
  for (;; ++served) {
    stream.StartRequest();
    close_after_response = false;
    const bool last = served + 1 >= limits_.requests_per_connection || !is_running();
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
      return;
    }
    if (!written || closed || last) break;
    // The next request waits in the gate unless it came with this one.
    if (!stream.HasUnread()) {
      gate_.Admit(sock, served + 1);
      return;
    }
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

}  // namespace ardelink::tool::serve
