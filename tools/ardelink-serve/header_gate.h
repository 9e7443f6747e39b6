#ifndef ARDELINK_SERVE_HEADER_GATE_H
#define ARDELINK_SERVE_HEADER_GATE_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "deadline_stream.h"
#include "refused_connections.h"

namespace ardelink::tool::serve {

// Connections until the head (line and headers) of their next request is
// in: new ones, and kept-alive ones between requests. One thread reads them
// all as their bytes come, so a client that connects and stalls, or keeps
// a connection open and idle, holds no serving thread. A complete head (or
// one too long for any request, which the server then refuses) goes to
// `ready` with the bytes read so far. A head not in within the header limit
// gets `answers.late`; a kept-alive connection where no next request starts
// within the keep-alive limit is closed; past `held` connections a new one
// gets `answers.busy` at once.
class HeaderGate {
 public:
  using Clock = std::chrono::steady_clock;
  // `served`: the requests the connection has had before this one.
  using Ready = std::function<void(int socket, std::string head, std::size_t served)>;

  struct Answers {
    std::string busy;
    std::string late;
  };

  HeaderGate(Ready ready, RefusedConnections& refused, Answers answers,
             const ConnectionLimits& limits, std::size_t held = 1024);
  ~HeaderGate();
  HeaderGate(const HeaderGate&) = delete;
  HeaderGate& operator=(const HeaderGate&) = delete;

  // Takes a socket over: a newly accepted one, or one that has been
  // served `served` requests and is kept alive.
  void Admit(int socket, std::size_t served = 0);

 private:
  struct Arriving {
    int socket;
    Clock::time_point until;
    std::size_t served;
    std::string head;
  };
  void Watch();
  void Wake() const;

  Ready ready_;
  RefusedConnections& refused_;
  const Answers answers_;
  const ConnectionLimits& limits_;
  const std::size_t held_limit_;
  int wake_fd_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::size_t held_ = 0;            // admitted and not yet handed on
  std::vector<Arriving> admitted_;  // for the watcher to take
  std::thread watcher_;
};

}  // namespace ardelink::tool::serve

#endif
