#ifndef ARDELINK_HOST_TICK_TIMER_H
#define ARDELINK_HOST_TICK_TIMER_H

#include <chrono>
#include <functional>

namespace ardelink::tool {

// Calls `tick` once a period from a SIGALRM interval timer, so that a
// single-threaded run can report progress while a lookup blocks its only
// thread. `tick` runs in the signal handler: it must be async-signal-safe.
// The handler is installed with SA_RESTART; the waits of a lookup already
// go on after an interrupted poll. One timer at a time in a process, and
// only while the process has no other thread that could take the signal.
class TickTimer {
 public:
  TickTimer(std::chrono::milliseconds period, const std::function<void()>& tick);
  ~TickTimer();
  TickTimer(const TickTimer&) = delete;
  TickTimer& operator=(const TickTimer&) = delete;

  // Holds the ticks back while it lives, for work that must not be
  // interleaved with one (such as writing a record below the progress line).
  class Hold {
   public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
  };

 private:
  bool armed_ = false;
};

}  // namespace ardelink::tool

#endif
