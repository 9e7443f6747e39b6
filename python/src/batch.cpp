/*
 * Runs lookups on up to jobs_ worker threads and hands their answers back in the order of
 * submission. Submit numbers each address and queues it; Work takes it, looks it up without the
 * lock and puts the outcome in finished_ under that number; Next waits for the number equal to
 * delivered_. One mutex guards the queue, the outcomes, the counters and closing_, which ends the
 * workers.
 */
#include "batch.h"

#include <stdexcept>
#include <system_error>

#include "ardelink/exchange_limit.h"

namespace ardelink::python {

Batch::Batch(LookupOptions options, unsigned jobs, std::size_t per_server,
             std::shared_ptr<AnswerCache> cache, std::chrono::seconds max_age)
    : options_(std::move(options)), jobs_(jobs == 0 ? 1 : jobs), cache_(std::move(cache)),
      max_age_(max_age) {
  // Set before a worker exists, so that each Who built from these settings gets the same limiter
  // and per_server bounds the whole batch, not one thread.
  options_.settings.exchange_limiter = std::make_shared<ExchangeLimiter>(per_server);
}

Batch::~Batch() { Close(); }

void Batch::Submit(std::string address) {
  std::unique_lock lock(mutex_);
  if (closing_) throw std::logic_error("the batch is closed");
  queue_.emplace_back(submitted_++, std::move(address));
  // A thread more while the ones there are all have work, up to jobs.
  if (idle_workers_ < queue_.size() && workers_.size() < jobs_) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      if (workers_.empty()) throw;  // go on with the threads there are
    }
  }
  lock.unlock();
  work_added_.notify_one();
}

std::size_t Batch::Pending() const {
  std::lock_guard lock(mutex_);
  return submitted_ - delivered_;
}

std::optional<AnswerRecord> Batch::Next(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (closing_) throw std::logic_error("the batch is closed");
  if (delivered_ == submitted_) throw std::logic_error("no address is pending");
  // With 0 and 1 submitted and 1 done first, 1 stays in finished_ and this still waits for 0.
  if (!outcome_added_.wait_for(lock, wait, [&] { return finished_.count(delivered_) != 0; })) {
    return std::nullopt;
  }
  auto it = finished_.find(delivered_);
  Outcome outcome = std::move(it->second);
  finished_.erase(it);
  // Counted before the rethrow, so a failed lookup uses up its turn and the next call moves on.
  ++delivered_;
  lock.unlock();
  if (outcome.error) std::rethrow_exception(outcome.error);
  return std::move(outcome.record);
}

void Batch::Close() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    queue_.clear();
    // Taken out under the lock but joined without it, because a worker needs the mutex to finish.
    // A second Close finds no threads left to join.
    workers.swap(workers_);
  }
  work_added_.notify_all();
  for (std::thread& worker : workers) worker.join();
}

void Batch::Work() {
  Who who(options_.settings);
  Configure(who, options_);
  const CacheUse cache{cache_.get(), max_age_};
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_workers_;
    work_added_.wait(lock, [&] { return closing_ || !queue_.empty(); });
    --idle_workers_;
    if (queue_.empty()) return;
    auto [index, address] = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    Outcome outcome;
    try {
      outcome.record = LookUp(who, options_, address, cache);
    } catch (...) {
      outcome.error = std::current_exception();
    }
    lock.lock();
    finished_.emplace(index, std::move(outcome));
    outcome_added_.notify_all();
  }
}

}  // namespace ardelink::python
