#ifndef ARDELINK_PLATFORM_CLOCK_H
#define ARDELINK_PLATFORM_CLOCK_H

#include <chrono>
#include <cstdint>

namespace ardelink::detail {

// Milliseconds of a monotonic clock: it never jumps and runs on across
// midnight.
std::int64_t NowMs();

// The limit of one wait, counted in whole ticks: the wait starts in tick
// now / tick, and gives up at the first check at which the current tick is
// later than the start tick plus limit / tick (so it lasts between the
// limit and the limit plus one tick).
class TickDeadline {
 public:
  TickDeadline(std::chrono::milliseconds limit, std::chrono::milliseconds tick);

  bool Passed() const;

  // Milliseconds until Passed() first becomes true (0 once it is), as a
  // timeout for poll(): a wait that sleeps this long wakes just when it
  // must give up.
  int MsUntilPassed() const;

 private:
  std::int64_t tick_ms_;
  std::int64_t deadline_tick_;
};

}  // namespace ardelink::detail

#endif
