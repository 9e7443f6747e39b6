/*
 * Puts lookups on the library's queue and gives the caller a future for each. Both public submits
 * go through Queue and differ only in whether they wait for room.
 */
#include "lookup_pool.h"

#include <memory>
#include <utility>

namespace ardelink::tool::serve {

LookupPool::LookupPool(Lookups& lookups, Warn warn, unsigned workers, std::size_t queue_limit)
    : lookups_(lookups), warn_(std::move(warn)), queue_(lookups, workers, queue_limit) {}

std::optional<std::future<PoolResult>> LookupPool::Queue(LookupJob job, bool wait_for_room) {
  // Shared, because a lambda that held the bare promise could not be copied, as a std::function
  // requires.
  auto promise = std::make_shared<std::promise<PoolResult>>();
  std::future<PoolResult> future = promise->get_future();
  auto done = [this, promise](PoolResult record) {
    // The result is set before the warning is handled, so the waiting request is not held up by
    // the warn callback.
    promise->set_value(std::move(record));
    if (const auto warning = lookups_.TakeWarning()) warn_(*warning);
  };
  const LookupView view{job.english, job.logs};
  const bool queued = wait_for_room ? queue_.Submit(std::move(job.address), view, std::move(done))
                                    : queue_.TrySubmit(std::move(job.address), view, std::move(done));
  if (!queued) return std::nullopt;
  return future;
}

std::optional<std::future<PoolResult>> LookupPool::TrySubmit(LookupJob job) {
  return Queue(std::move(job), false);
}

std::optional<std::future<PoolResult>> LookupPool::Submit(LookupJob job) {
  return Queue(std::move(job), true);
}

}  // namespace ardelink::tool::serve
