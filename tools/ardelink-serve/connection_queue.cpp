/*
 * Runs jobs on a fixed set of threads fed from a bounded queue. TryAdd puts a job in under the
 * mutex and wakes one thread; Work takes jobs out in order of arrival and runs them without the
 * lock, so a slow job does not hold up the others.
 */
#include "connection_queue.h"

#include <utility>

namespace ardelink::tool::serve {

ConnectionQueue::ConnectionQueue(std::size_t served) : waiting_limit_(served) {
  try {
    for (std::size_t i = 0; i < served; ++i) threads_.emplace_back([this] { Work(); });
  } catch (...) {
    // The destructor does not run when a constructor throws, and destroying a joinable thread
    // would end the program.
    Shutdown();
    throw;
  }
}

ConnectionQueue::~ConnectionQueue() { Shutdown(); }

bool ConnectionQueue::TryAdd(std::function<void()> job) {
  {
    const std::lock_guard lock(mutex_);
    if (shutting_down_ || waiting_.size() >= waiting_limit_) return false;
    waiting_.push_back(std::move(job));
  }
  changed_.notify_one();
  return true;
}

void ConnectionQueue::Shutdown() {
  {
    const std::lock_guard lock(mutex_);
    shutting_down_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) {
    // The joinable check lets the destructor call this again after an explicit Shutdown.
    if (thread.joinable()) thread.join();
  }
}

void ConnectionQueue::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return shutting_down_ || !waiting_.empty(); });
      if (waiting_.empty()) return;  // shutting down, every connection served
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    job();
  }
}

}  // namespace ardelink::tool::serve
