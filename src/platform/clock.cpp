#include "platform/clock.h"

#include <algorithm>
#include <limits>

namespace ardelink::detail {

std::int64_t NowMs() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

namespace {
// Far beyond any real limit (some 35 years), and far from overflow.
constexpr std::int64_t kLongestMs = std::int64_t{1} << 40;
}  // namespace

TickDeadline::TickDeadline(std::chrono::milliseconds limit, std::chrono::milliseconds tick)
    : tick_ms_(std::clamp<std::int64_t>(tick.count(), 1, kLongestMs)) {
  std::int64_t limit_ticks = std::clamp<std::int64_t>(limit.count(), 0, kLongestMs) / tick_ms_;
  deadline_tick_ = NowMs() / tick_ms_ + limit_ticks;
}

bool TickDeadline::Passed() const { return NowMs() / tick_ms_ > deadline_tick_; }

int TickDeadline::MsUntilPassed() const {
  // The first millisecond of the tick after the deadline tick.
  std::int64_t left = (deadline_tick_ + 1) * tick_ms_ - NowMs();
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, std::numeric_limits<int>::max()));
}

}  // namespace ardelink::detail
