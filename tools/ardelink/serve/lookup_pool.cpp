/*
 * Jobs pass from callers through one mutex-guarded deque to the workers, each with a promise whose
 * future the submitter holds. A worker takes the oldest job and answers it outside the lock, so
 * lookups run side by side. Stopping is final: the queue is emptied, its futures get nothing, and
 * later submissions are refused.
 */
#include "lookup_pool.h"

#include <utility>


namespace ardelink::tool::serve {

LookupPool::LookupPool(Lookups& lookups, Warn warn, unsigned workers, std::size_t queue_limit)
    : lookups_(lookups), warn_(std::move(warn)), queue_limit_(queue_limit) {
  workers_.reserve(workers);
  try {
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
  } catch (...) {
    // Workers already running must be joined before the rethrow, since destroying a joinable
    // std::thread ends the process.
    Stop();
    for (std::thread& worker : workers_) worker.join();
    throw;
  }
}

LookupPool::~LookupPool() {
  Stop();
  for (std::thread& worker : workers_) worker.join();
}

// Needs mutex_ held and the limit already checked; the future is taken before a worker can move
// the entry away.
std::future<PoolResult> LookupPool::Enqueue(LookupJob job) {
  queue_.push_back(Entry{std::move(job), {}});
  auto future = queue_.back().promise.get_future();
  job_added_.notify_one();
  return future;
}

std::optional<std::future<PoolResult>> LookupPool::TrySubmit(LookupJob job) {
  const std::lock_guard lock(mutex_);
  if (stopping_ || queue_.size() >= queue_limit_) return std::nullopt;
  return Enqueue(std::move(job));
}

std::optional<std::future<PoolResult>> LookupPool::Submit(LookupJob job) {
  std::unique_lock lock(mutex_);
  room_made_.wait(lock, [&] { return stopping_ || queue_.size() < queue_limit_; });
  if (stopping_) return std::nullopt;
  return Enqueue(std::move(job));
}

void LookupPool::Stop() {
  std::deque<Entry> cancelled;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    cancelled.swap(queue_);
  }
  job_added_.notify_all();
  room_made_.notify_all();
  // Answered with mutex_ released, so a woken waiter never blocks on it. A second Stop finds the
  // queue empty and answers nothing twice.
  for (Entry& entry : cancelled) entry.promise.set_value(std::nullopt);
}

bool LookupPool::stopping() const {
  const std::lock_guard lock(mutex_);
  return stopping_;
}

void LookupPool::Work() {
  for (;;) {
    Entry entry;
    {
      std::unique_lock lock(mutex_);
      job_added_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      entry = std::move(queue_.front());
      queue_.pop_front();
    }
    room_made_.notify_one();
    entry.promise.set_value(
        lookups_.LookUp(entry.job.address, LookupView{entry.job.english, entry.job.logs}));
    if (const auto warning = lookups_.TakeWarning()) warn_(*warning);
  }
}

}  // namespace ardelink::tool::serve
