/*
 * Turns a source of addresses into results delivered in input order, on the calling thread or with
 * several workers. In the threaded case each worker takes a numbered address, looks it up and
 * files the result under its number in a map; the calling thread takes out the next number due,
 * delivers it and wakes workers held back by the limits. One mutex guards the map and its
 * counters, but is not held during lookups, reads of the source or callbacks.
 */
#include "batch_runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "ardelink/who.h"
#include "cached_lookups.h"
#include "tick_timer.h"

namespace ardelink::tool {
namespace {

// Results kept while an earlier lookup is still under way: a slow address
// holds back the output, not the memory of the whole input. Many small
// records (answers from the cache come fast) but few large ones.
constexpr std::size_t kResultsAheadPerJob = 64;
// 64 MiB, tested before an address is taken, so lookups already under way can still carry the
// total past it.
constexpr std::size_t kBytesAhead = 64 << 20;

constexpr std::chrono::seconds kIdleInterval{1};

// Memory running out around a lookup becomes its status (Who itself never
// throws).
template <typename LookUpFunction>
LookupResult Reported(LookUpFunction&& look_up) {
  // On a worker thread, an exception that left the thread function would end the whole process.
  try {
    return look_up();
  } catch (const std::exception& e) {
    LookupResult result;
    result.status = std::string("ardelink: ") + e.what();
    result.answered_at = AnswerCache::Now();
    return result;
  }
}

LookupResult LookUpOrReport(CachedLookups& lookups, Who& who, std::string address) {
  return Reported([&] { return lookups.Get(who, std::move(address)); });
}

}  // namespace

std::size_t ResultBytes(const LookupResult& r) {
  // Counts capacity, not length, as that is what the strings occupy. The sum must be the same when
  // a result is added and when it is taken out, so a filed result must not be changed in between.
  std::size_t bytes = sizeof r;
  for (const std::string* text :
       {&r.address, &r.status, &r.organization, &r.ip_range, &r.country, &r.whois_server,
        &r.whois_logs, &r.range_start, &r.range_end, &r.country_code, &r.organization_en,
        &r.organization_jp, &r.trace_error, &r.first_failure}) {
    bytes += text->capacity();
  }
  return bytes;
}

void Configure(Who& who, const LookupOptions& options) {
  who.FeedChar(options.feed);
  who.AllLog(options.all_log ? kTrue : kFalse);
  who.OrgJapan(options.english ? kFalse : kTrue);
  who.FileLog(options.trace ? kTrue : kFalse);
  who.LogAppend(options.append ? kTrue : kFalse);
}

LookupResult LookUpOrReport(CachedLookups& lookups, Who& who, std::string address,
                            bool read_logs, bool english) {
  return Reported([&] {
    return lookups.Get(who, std::move(address), CachedLookups::View{english, read_logs});
  });
}

namespace {

struct SharedState {
  std::mutex mutex;
  std::condition_variable result_added;
  std::condition_variable result_taken;
  std::map<std::size_t, LookupResult> finished;
  std::size_t next_to_deliver = 0;
  std::size_t bytes_ahead = 0;  // of the finished results not yet delivered
  unsigned running_workers = 0;
};

}  // namespace

BatchRunner::BatchRunner(const LookupOptions& options, unsigned jobs, CachedLookups& lookups)
    : options_(options), jobs_(std::max(jobs, 1U)), lookups_(lookups) {}

void BatchRunner::Run(AddressSource& source,
                      const std::function<void(const LookupResult&)>& deliver,
                      const std::function<void()>& idle) {
  unsigned workers = jobs_;
  if (const auto total = source.total()) {
    // A list of 3 addresses with 8 jobs gets 3 workers, and an empty list gets none. A stream has
    // no known total and keeps the full number.
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, *total));
  }
  if (workers == 0) return;
  if (workers == 1) {
    RunHere(source, deliver, idle);
    return;
  }
  const std::size_t window = std::size_t{workers} * kResultsAheadPerJob;

  SharedState shared;
  auto work = [&] {
    Who who(options_.settings);
    Configure(who, options_);
    for (;;) {
      {
        std::unique_lock lock(shared.mutex);
        // This cannot lock up: if the next result due has not been taken from the source yet,
        // everything before it is delivered, so no bytes are held and the window is open. Several
        // workers may pass the test together, so both limits can be overrun a little.
        shared.result_taken.wait(lock, [&] {
          return source.read_count() < shared.next_to_deliver + window &&
                 shared.bytes_ahead <= kBytesAhead;
        });
      }
      // Called without the shared mutex, since reading a pipe may block for long while other
      // workers still have results to file.
      auto item = source.Next();
      if (!item) break;
      LookupResult result = LookUpOrReport(lookups_, who, std::move(item->text));
      {
        const std::lock_guard lock(shared.mutex);
        const auto placed = shared.finished.emplace(item->index, std::move(result)).first;
        // Measured after the move into the map, because moving a string can change its capacity.
        shared.bytes_ahead += ResultBytes(placed->second);
      }
      shared.result_added.notify_one();
    }
    {
      const std::lock_guard lock(shared.mutex);
      --shared.running_workers;
    }
    shared.result_added.notify_one();
  };

  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    {
      const std::lock_guard lock(shared.mutex);
      // Counted before the thread starts; otherwise the delivery loop could see zero workers and
      // stop before any had begun.
      ++shared.running_workers;
    }
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      const std::lock_guard lock(shared.mutex);
      --shared.running_workers;
      // With no worker at all nothing would be looked up, so the error goes to the caller.
      if (threads.empty()) throw;
      break;  // go on with the workers there are
    }
  }

  std::unique_lock lock(shared.mutex);
  for (;;) {
    for (auto it = shared.finished.find(shared.next_to_deliver); it != shared.finished.end();
         it = shared.finished.find(shared.next_to_deliver)) {
      // Must come before the move below, which empties the strings being measured.
      shared.bytes_ahead -= ResultBytes(it->second);
      const LookupResult result = std::move(it->second);
      shared.finished.erase(it);
      ++shared.next_to_deliver;
      lock.unlock();
      shared.result_taken.notify_all();
      deliver(result);
      lock.lock();
    }
    // A worker files its last result before it counts itself out, so zero workers and no result
    // due means that everything is delivered.
    if (shared.running_workers == 0) break;
    const bool ready = shared.result_added.wait_for(lock, kIdleInterval, [&] {
      return shared.running_workers == 0 || shared.finished.count(shared.next_to_deliver) != 0;
    });
    if (!ready && idle) {
      lock.unlock();
      idle();
      lock.lock();
    }
  }
  lock.unlock();
  for (std::thread& thread : threads) thread.join();
}

// One job: the lookups run on this thread, one after the other, and the
// ticks come from a timer signal while a lookup blocks the thread.
void BatchRunner::RunHere(AddressSource& source,
                          const std::function<void(const LookupResult&)>& deliver,
                          const std::function<void()>& idle) {
  Who who(options_.settings);
  Configure(who, options_);
  std::optional<TickTimer> timer;
  if (idle) timer.emplace(kIdleInterval, idle);
  while (auto item = source.Next()) {
    const LookupResult result = LookUpOrReport(lookups_, who, std::move(item->text));
    std::optional<TickTimer::Hold> hold;
    // Lasts to the end of this iteration, so that no tick runs in the middle of a delivery.
    if (timer) hold.emplace();
    deliver(result);
  }
}

}  // namespace ardelink::tool
