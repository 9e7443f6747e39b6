#ifndef ARDELINK_TOOLS_SERVE_LOOKUP_POOL_H
#define ARDELINK_TOOLS_SERVE_LOOKUP_POOL_H

#include <cstddef>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "ardelink/lookups.h"
#include "ardelink/record.h"

namespace ardelink::tool::serve {

// What a request asks of one lookup.
struct LookupJob {
  std::string address;
  bool english = false;
  bool logs = false;
};

// The answer to a job; nothing when the server stopped before it ran.
using PoolResult = std::optional<Record>;

// The server's lookups: the library's queue of workers, its records as
// futures for the request threads, and the cache's warning told once.
class LookupPool {
 public:
  using Warn = std::function<void(const std::string&)>;
  LookupPool(Lookups& lookups, Warn warn, unsigned workers, std::size_t queue_limit);

  // Queues the job, or gives nothing when the queue is full or the pool
  // stops (the caller answers 503).
  std::optional<std::future<PoolResult>> TrySubmit(LookupJob job);
  // Waits for room in the queue (a batch already under way), or gives
  // nothing once the pool stops.
  std::optional<std::future<PoolResult>> Submit(LookupJob job);

  // Takes no more jobs and cancels the queued ones; lookups in progress
  // finish (each is bounded by its wait limits). Safe from any thread.
  void Stop() { queue_.Stop(); }
  bool stopping() const { return queue_.stopping(); }

 private:
  std::optional<std::future<PoolResult>> Queue(LookupJob job, bool wait_for_room);

  Lookups& lookups_;
  const Warn warn_;
  LookupQueue queue_;  // last: its workers end before what they use
};

}  // namespace ardelink::tool::serve

#endif
