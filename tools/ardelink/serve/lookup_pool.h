#ifndef ARDELINK_TOOLS_SERVE_LOOKUP_POOL_H
#define ARDELINK_TOOLS_SERVE_LOOKUP_POOL_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batch_runner.h"
#include "ardelink/lookups.h"
#include "ardelink/record.h"
#include "options.h"

namespace ardelink::tool::serve {

// What a request asks of one lookup.
struct LookupJob {
  std::string address;
  bool english = false;
  bool logs = false;
};

// The answer to a job; nothing when the server stopped before it ran.
using PoolResult = std::optional<Record>;

// A fixed number of worker threads and a bounded queue of jobs waiting for
// one.
// Every lookup goes through `lookups`, the answer cache of the server;
// `warn` is told once when that cache gives up.
class LookupPool {
 public:
  using Warn = std::function<void(const std::string&)>;
  LookupPool(Lookups& lookups, Warn warn, unsigned workers, std::size_t queue_limit);
  ~LookupPool();
  LookupPool(const LookupPool&) = delete;
  LookupPool& operator=(const LookupPool&) = delete;

  // Queues the job, or gives nothing when the queue is full or the pool
  // stops (the caller answers 503).
  std::optional<std::future<PoolResult>> TrySubmit(LookupJob job);
  // Waits for room in the queue (a batch already under way), or gives
  // nothing once the pool stops.
  std::optional<std::future<PoolResult>> Submit(LookupJob job);

  // Takes no more jobs and cancels the queued ones; lookups in progress
  // finish (each is bounded by its wait limits). Safe from any thread.
  void Stop();
  bool stopping() const;

 private:
  struct Entry {
    LookupJob job;
    std::promise<PoolResult> promise;
  };
  std::future<PoolResult> Enqueue(LookupJob job);
  void Work();

  Lookups& lookups_;
  const Warn warn_;
  const std::size_t queue_limit_;
  mutable std::mutex mutex_;
  std::condition_variable job_added_;
  std::condition_variable room_made_;
  std::deque<Entry> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace ardelink::tool::serve

#endif
