#include "connection_queue.h"

#include <algorithm>
#include <utility>

namespace ardelink::tool::serve {
namespace {

constexpr std::size_t kOverflowThreads = 2;
constexpr std::size_t kOverflowWaiting = 256;

thread_local bool on_overflow_thread = false;

}  // namespace

ConnectionQueue::ConnectionQueue(std::size_t served) {
  served_.limit = served;
  overflow_.limit = kOverflowWaiting;
  try {
    for (std::size_t i = 0; i < served; ++i) {
      served_.threads.emplace_back([this] { Work(served_, false); });
    }
    for (std::size_t i = 0; i < kOverflowThreads; ++i) {
      overflow_.threads.emplace_back([this] { Work(overflow_, true); });
    }
  } catch (...) {
    shutdown();
    throw;
  }
}

ConnectionQueue::~ConnectionQueue() { shutdown(); }

bool ConnectionQueue::OnOverflowThread() { return on_overflow_thread; }

void ConnectionQueue::enqueue(std::function<void()> fn) {
  std::unique_lock lock(mutex_);
  if (served_.jobs.size() < served_.limit) {
    served_.jobs.push_back(std::move(fn));
  } else {
    changed_.wait(lock, [&] { return overflow_.jobs.size() < overflow_.limit; });
    overflow_.jobs.push_back(std::move(fn));
  }
  lock.unlock();
  changed_.notify_all();
}

void ConnectionQueue::shutdown() {
  {
    const std::lock_guard lock(mutex_);
    shutting_down_ = true;
  }
  changed_.notify_all();
  for (Line* line : {&served_, &overflow_}) {
    for (std::thread& thread : line->threads) {
      if (thread.joinable()) thread.join();
    }
  }
}

void ConnectionQueue::Work(Line& line, bool overflow) {
  on_overflow_thread = overflow;
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return shutting_down_ || !line.jobs.empty(); });
      if (line.jobs.empty()) return;  // shutting down, every connection served
      fn = std::move(line.jobs.front());
      line.jobs.pop_front();
    }
    changed_.notify_all();
    fn();
  }
}

}  // namespace ardelink::tool::serve
