#ifndef ARDELINK_SERVE_CONNECTION_QUEUE_H
#define ARDELINK_SERVE_CONNECTION_QUEUE_H

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ardelink::tool::serve {

// The threads that serve accepted connections. `served` connections are
// handled at once and as many more wait for a thread; past those, a
// connection goes to a few overflow threads that only answer 503, so a
// flood gets a quick refusal instead of an unbounded line. When even the
// overflow line is full, accepting waits (the kernel's backlog holds the
// rest).
class ConnectionQueue final : public httplib::TaskQueue {
 public:
  explicit ConnectionQueue(std::size_t served);
  ~ConnectionQueue() override;

  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

  // True on an overflow thread: the connection it serves gets 503.
  static bool OnOverflowThread();

 private:
  struct Line {
    std::deque<std::function<void()>> jobs;
    std::size_t limit = 0;
    std::vector<std::thread> threads;
  };
  void Work(Line& line, bool overflow);

  std::mutex mutex_;
  std::condition_variable changed_;
  bool shutting_down_ = false;
  Line served_;
  Line overflow_;
};

}  // namespace ardelink::tool::serve

#endif
