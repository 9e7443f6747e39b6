#include "batch_runner.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "host/tick_timer.h"

namespace ardelink::tool {
namespace {

constexpr std::chrono::seconds kIdleInterval{1};

// One job: the lookups run on this thread, one after the other, and the
// ticks come from a timer signal while a lookup blocks the thread.
void RunHere(Lookups& lookups, AddressSource& source,
             const std::function<void(const Record&)>& deliver,
             const std::function<void()>& idle) {
  std::optional<TickTimer> timer;
  if (idle) timer.emplace(kIdleInterval, idle);
  while (auto item = source.Next()) {
    const Record record = lookups.LookUp(item->text);
    std::optional<TickTimer::Hold> hold;
    if (timer) hold.emplace();
    deliver(record);
  }
}

}  // namespace

void RunBatch(Lookups& lookups, unsigned jobs, AddressSource& source,
              const std::function<void(const Record&)>& deliver,
              const std::function<void()>& idle) {
  unsigned workers = std::max(jobs, 1U);
  if (const auto total = source.total()) {
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, *total));
  }
  if (workers == 0) return;
  if (workers == 1) {
    RunHere(lookups, source, deliver, idle);
    return;
  }
  LookupBatch batch(lookups, workers);
  // Input is read on a thread of its own, so that records are delivered
  // while a slow input (a log still being written) has no next line yet.
  std::thread reader([&] {
    while (auto item = source.Next()) {
      batch.WaitForRoom();
      batch.Submit(std::move(item->text));
    }
    batch.EndInput();
  });
  struct Joined {
    std::thread& thread;
    ~Joined() { thread.join(); }
  } joined{reader};
  for (;;) {
    if (auto record = batch.Next(kIdleInterval)) {
      deliver(*record);
    } else if (batch.Done()) {
      break;
    } else if (idle) {
      idle();
    }
  }
}

}  // namespace ardelink::tool
