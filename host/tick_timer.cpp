#include "tick_timer.h"

#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>

namespace ardelink::tool {
namespace {

std::atomic<const std::function<void()>*> current_tick{nullptr};
struct sigaction previous_action {};

void OnAlarm(int) {
  const int saved_errno = errno;
  if (const auto* tick = current_tick.load()) (*tick)();
  errno = saved_errno;
}

void Arm(std::chrono::milliseconds period) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(period).count();
  itimerval value{};
  value.it_interval.tv_sec = static_cast<time_t>(us / 1000000);
  value.it_interval.tv_usec = static_cast<suseconds_t>(us % 1000000);
  value.it_value = value.it_interval;
  ::setitimer(ITIMER_REAL, &value, nullptr);
}

sigset_t AlarmOnly() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGALRM);
  return set;
}

}  // namespace

TickTimer::TickTimer(std::chrono::milliseconds period, const std::function<void()>& tick) {
  current_tick.store(&tick);
  struct sigaction action {};
  action.sa_handler = OnAlarm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(SIGALRM, &action, &previous_action) != 0) {
    current_tick.store(nullptr);
    return;  // no progress while a lookup runs, nothing worse
  }
  Arm(period);
  armed_ = true;
}

TickTimer::~TickTimer() {
  if (armed_) {
    // A signal still pending when the timer stops arrives at the return of
    // this call, while the handler is still in place.
    Arm(std::chrono::milliseconds{0});
    ::sigaction(SIGALRM, &previous_action, nullptr);
  }
  current_tick.store(nullptr);
}

TickTimer::Hold::Hold() {
  const sigset_t set = AlarmOnly();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TickTimer::Hold::~Hold() {
  const sigset_t set = AlarmOnly();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace ardelink::tool
