#ifndef ARDELINK_SERVE_HEADER_GATE_H
#define ARDELINK_SERVE_HEADER_GATE_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "refused_connections.h"

namespace ardelink::tool::serve {

// New connections until the head of their first request (line and
// headers) is in. One thread reads them all as their bytes come, so a
// client that connects and stalls holds no serving thread. A complete head
// (or one too long for any request, which the server then refuses) goes to
// `ready` with the bytes read so far; a client whose head is not in by
// `limit` gets `late_answer`; past `held` connections a new one gets
// `busy_answer` at once.
class HeaderGate {
 public:
  using Clock = std::chrono::steady_clock;
  using Ready = std::function<void(int socket, std::string head)>;

  struct Answers {
    std::string busy;
    std::string late;
  };

  HeaderGate(Ready ready, RefusedConnections& refused, Answers answers,
             std::chrono::milliseconds limit, std::size_t held = 1024);
  ~HeaderGate();
  HeaderGate(const HeaderGate&) = delete;
  HeaderGate& operator=(const HeaderGate&) = delete;

  // Takes a newly accepted socket over.
  void Admit(int socket);

 private:
  struct Arriving {
    int socket;
    Clock::time_point until;
    std::string head;
  };
  void Watch();
  void Wake() const;

  Ready ready_;
  RefusedConnections& refused_;
  const Answers answers_;
  const std::chrono::milliseconds limit_;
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
