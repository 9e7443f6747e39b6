#ifndef ARDELINK_SERVE_DEADLINE_STREAM_H
#define ARDELINK_SERVE_DEADLINE_STREAM_H

#include <httplib.h>

#include <chrono>
#include <string>

namespace ardelink::tool::serve {

// The time limits of one connection.
struct ConnectionLimits {
  // Reading one request, line, headers and body together: a client that
  // trickles its bytes is cut off here, not after every byte.
  std::chrono::milliseconds request_read{10000};
  // The request line and headers, from the start of the connection (the
  // header gate waits for those of the first request) or of the request:
  // a client that stalls is dropped soon.
  std::chrono::milliseconds header_read{3000};
  // One write of the response that makes no progress.
  std::chrono::milliseconds write_stall{10000};
  // Waiting for the next request on a kept-alive connection.
  std::chrono::milliseconds keep_alive{5000};
  std::size_t requests_per_connection = 100;
};

// A connection's socket as the HTTP library reads and writes it. Every
// wait blocks in poll() on the socket and on the server's stop descriptor,
// so stopping ends a read at once.
class DeadlineStream final : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  // `head`: what was read of the socket before, given out first.
  DeadlineStream(int socket, int stop_fd, const ConnectionLimits& limits, std::string head = {});

  // Starts the read limits of the next request.
  void StartRequest();
  // The headers are in: the body may take the rest of the request's limit.
  void HeadersRead() { read_deadline_ = request_deadline_; }
  // Whether the request being read on this thread ran out of time, so that
  // the library's 400 for it can say so.
  static bool RequestTimedOut();
  // Bytes read before, not yet given out (a pipelined request).
  bool HasUnread() const { return head_given_ < head_.size(); }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return socket_; }

 private:
  // Waits for `events` on the socket until `deadline`; false when the time
  // is up, the server stops or the socket failed.
  bool WaitFor(short events, Clock::time_point deadline) const;

  int socket_;
  int stop_fd_;
  const ConnectionLimits& limits_;
  std::string head_;
  std::size_t head_given_ = 0;
  Clock::time_point request_deadline_;
  Clock::time_point read_deadline_;
};

}  // namespace ardelink::tool::serve

#endif
