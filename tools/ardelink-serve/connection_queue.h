#ifndef ARDELINK_SERVE_CONNECTION_QUEUE_H
#define ARDELINK_SERVE_CONNECTION_QUEUE_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ardelink::tool::serve {

// The threads that serve connections whose request has come in: `served`
// at once and as many more waiting for a thread. Past those, TryAdd says
// no and the caller refuses the connection.
class ConnectionQueue {
 public:
  explicit ConnectionQueue(std::size_t served);
  ~ConnectionQueue();
  ConnectionQueue(const ConnectionQueue&) = delete;
  ConnectionQueue& operator=(const ConnectionQueue&) = delete;

  bool TryAdd(std::function<void()> job);
  // Serves what waits, then ends the threads; TryAdd says no from now on.
  void Shutdown();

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
