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
// handled at once and as many more wait for a thread. Past those, the
// connection is refused right on the accepting thread, before anything of
// it is read, so a flood of idle clients never makes accept wait.
class ConnectionQueue final : public httplib::TaskQueue {
 public:
  explicit ConnectionQueue(std::size_t served);
  ~ConnectionQueue() override;

  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

  // True while the connection at hand is to be refused (503) at once.
  static bool Refusing();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable changed_;
  bool shutting_down_ = false;
  std::deque<std::function<void()>> waiting_;
  std::size_t waiting_limit_;
  std::vector<std::thread> threads_;
};

}  // namespace ardelink::tool::serve

#endif
