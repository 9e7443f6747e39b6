#include "connection_queue.h"

#include <utility>

namespace ardelink::tool::serve {
namespace {

thread_local bool refusing = false;

}  // namespace

ConnectionQueue::ConnectionQueue(std::size_t served) : waiting_limit_(served) {
  try {
    for (std::size_t i = 0; i < served; ++i) threads_.emplace_back([this] { Work(); });
  } catch (...) {
    shutdown();
    throw;
  }
}

ConnectionQueue::~ConnectionQueue() { shutdown(); }

bool ConnectionQueue::Refusing() { return refusing; }

void ConnectionQueue::enqueue(std::function<void()> fn) {
  bool queued = false;
  {
    const std::lock_guard lock(mutex_);
    if (!shutting_down_ && waiting_.size() < waiting_limit_) {
      waiting_.push_back(std::move(fn));
      queued = true;
    }
  }
  if (queued) {
    changed_.notify_one();
    return;
  }
  refusing = true;
  fn();
  refusing = false;
}

void ConnectionQueue::shutdown() {
  {
    const std::lock_guard lock(mutex_);
    shutting_down_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void ConnectionQueue::Work() {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return shutting_down_ || !waiting_.empty(); });
      if (waiting_.empty()) return;  // shutting down, every connection served
      fn = std::move(waiting_.front());
      waiting_.pop_front();
    }
    fn();
  }
}

}  // namespace ardelink::tool::serve
