/*
 * Runs address lookups on a fixed set of worker threads fed from one first-in, first-out queue.
 * TrySubmit and Submit add entries, Work takes them and hands each result to the entry's callback,
 * and Stop cancels what has not started. One mutex guards the queue and the stopping flag; lookups
 * and callbacks run outside it.
 */
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "ardelink/lookups.h"

namespace ardelink {

struct LookupQueue::Impl {
  Impl(Lookups& service, std::size_t limit) : lookups(service), queue_limit(limit) {}

  struct Entry {
    std::string address;
    LookupView view;
    Done done;
  };

  Lookups& lookups;
  // 0 means no limit: Full is then never true and Submit never waits.
  const std::size_t queue_limit;
  mutable std::mutex mutex;
  std::condition_variable entry_added;
  std::condition_variable room_made;
  std::deque<Entry> queue;
  bool stopping = false;
  std::vector<std::thread> workers;

  // Under the lock.
  bool Full() const { return queue_limit != 0 && queue.size() >= queue_limit; }

  void Work() {
    for (;;) {
      Entry entry;
      {
        std::unique_lock lock(mutex);
        entry_added.wait(lock, [&] { return stopping || !queue.empty(); });
        // Stop empties the queue under the same lock that sets the flag, so workers do not start
        // cancelled entries.
        if (queue.empty()) return;  // stopping, nothing left
        entry = std::move(queue.front());
        queue.pop_front();
      }
      room_made.notify_one();
      entry.done(lookups.LookUp(entry.address, entry.view));
    }
  }
};

LookupQueue::LookupQueue(Lookups& lookups, unsigned workers, std::size_t queue_limit)
    : impl_(std::make_unique<Impl>(lookups, queue_limit)) {
  const unsigned wanted = workers == 0 ? 1 : workers;
  impl_->workers.reserve(wanted);
  for (unsigned i = 0; i < wanted; ++i) {
    try {
      impl_->workers.emplace_back([impl = impl_.get()] { impl->Work(); });
    } catch (const std::system_error&) {
      // Fewer workers than wanted still serve the queue, but with none at all entries would wait
      // forever.
      if (impl_->workers.empty()) throw;
      break;  // go on with the workers there are
    }
  }
}

LookupQueue::~LookupQueue() {
  Stop();
  // Waits for lookups under way, so the queue must not be destroyed from a callback on one of its
  // own workers.
  for (std::thread& worker : impl_->workers) worker.join();
}

// On false the callback is not called. It never runs inside this call, so a caller may hold a lock
// its callback takes, as LookupBatch does.
bool LookupQueue::TrySubmit(std::string address, const LookupView& view, Done done) {
  {
    const std::lock_guard lock(impl_->mutex);
    if (impl_->stopping || impl_->Full()) return false;
    impl_->queue.push_back({std::move(address), view, std::move(done)});
  }
  impl_->entry_added.notify_one();
  return true;
}

bool LookupQueue::Submit(std::string address, const LookupView& view, Done done) {
  {
    std::unique_lock lock(impl_->mutex);
    impl_->room_made.wait(lock, [&] { return impl_->stopping || !impl_->Full(); });
    if (impl_->stopping) return false;
    impl_->queue.push_back({std::move(address), view, std::move(done)});
  }
  impl_->entry_added.notify_one();
  return true;
}

void LookupQueue::Stop() {
  std::deque<Impl::Entry> cancelled;
  {
    const std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    cancelled.swap(impl_->queue);
  }
  impl_->entry_added.notify_all();
  impl_->room_made.notify_all();
  // Callbacks of cancelled entries run on the thread that called Stop, after the lock is released.
  for (Impl::Entry& entry : cancelled) entry.done(std::nullopt);
}

bool LookupQueue::stopping() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->stopping;
}

}  // namespace ardelink
