#ifndef ARDELINK_TESTS_SUPPORT_CONCURRENCY_GAUGE_H
#define ARDELINK_TESTS_SUPPORT_CONCURRENCY_GAUGE_H

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "support/fake_whois_server.h"

namespace ardelink::testing {

// Counts the connections whose query a fake server is handling at once,
// called from its handler. Each handler waits until `target` are open (or
// `longest_hold` has passed), so that lookups overlap as far as a limit
// lets them.
class ConcurrencyGauge {
 public:
  explicit ConcurrencyGauge(int target,
                            std::chrono::milliseconds longest_hold = std::chrono::milliseconds(500))
      : target_(target), longest_hold_(longest_hold) {}

  Reply Handle(const Reply& reply) {
    std::unique_lock lock(mutex_);
    highest_ = std::max(highest_, ++open_);
    changed_.notify_all();
    changed_.wait_for(lock, longest_hold_, [&] { return open_ >= target_; });
    --open_;
    return reply;
  }

  int highest() const {
    std::lock_guard lock(mutex_);
    return highest_;
  }

 private:
  const int target_;
  const std::chrono::milliseconds longest_hold_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int open_ = 0;
  int highest_ = 0;
};

}  // namespace ardelink::testing

#endif
