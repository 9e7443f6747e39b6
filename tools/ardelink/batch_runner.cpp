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

#include "address_check.h"
#include "ardelink/who.h"
#include "lookup_status.h"
#include "tick_timer.h"

namespace ardelink::tool {
namespace {

// Results kept while an earlier lookup is still under way, per worker: a
// slow address holds back the output, not the memory of the whole input.
constexpr std::size_t kResultsAheadPerJob = 4;

constexpr std::chrono::seconds kIdleInterval{1};

}  // namespace

void Configure(Who& who, const LookupOptions& options) {
  who.FeedChar(options.feed);
  who.AllLog(options.all_log ? kTrue : kFalse);
  who.OrgJapan(options.english ? kFalse : kTrue);
  who.FileLog(options.trace ? kTrue : kFalse);
  who.LogAppend(options.append ? kTrue : kFalse);
}

namespace {

LookupResult LookUp(Who& who, std::string address, bool read_logs) {
  LookupResult result;
  // Nothing but a dotted address is sent anywhere.
  const auto checked = CheckedAddress(address);
  if (!checked) {
    result.status = kInvalidAddress;
    result.address = std::move(address);
    return result;
  }
  result.status = who.GetIPInfo(std::string(*checked));
  result.trace_error = who.TraceError();
  result.address = std::move(address);
  result.organization = who.Organization();
  result.ip_range = who.IPRange();
  result.country = who.Country();
  result.whois_server = who.WhoisServer();
  if (read_logs) result.whois_logs = who.WhoisLogs();
  result.exchanges_made = who.ExchangesMade();
  result.exchanges_answered = who.ExchangesAnswered();
  result.first_failure = who.FirstFailure();
  Present(result);
  return result;
}

}  // namespace

LookupResult LookUpOrReport(Who& who, std::string address, bool read_logs) {
  try {
    return LookUp(who, std::move(address), read_logs);
  } catch (const std::exception& e) {
    // Who itself never throws; this is memory running out around it.
    LookupResult result;
    result.status = std::string("ardelink: ") + e.what();
    return result;
  }
}

namespace {

struct SharedState {
  std::mutex mutex;
  std::condition_variable result_added;
  std::condition_variable result_taken;
  std::map<std::size_t, LookupResult> finished;
  std::size_t next_to_deliver = 0;
  unsigned running_workers = 0;
};

}  // namespace

BatchRunner::BatchRunner(const LookupOptions& options, unsigned jobs, bool read_logs)
    : options_(options), jobs_(std::max(jobs, 1U)), read_logs_(read_logs) {}

void BatchRunner::Run(AddressSource& source,
                      const std::function<void(const LookupResult&)>& deliver,
                      const std::function<void()>& idle) {
  unsigned workers = jobs_;
  if (const auto total = source.total()) {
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
        shared.result_taken.wait(
            lock, [&] { return source.read_count() < shared.next_to_deliver + window; });
      }
      auto item = source.Next();
      if (!item) break;
      LookupResult result = LookUpOrReport(who, std::move(item->text), read_logs_);
      {
        const std::lock_guard lock(shared.mutex);
        shared.finished.emplace(item->index, std::move(result));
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
      ++shared.running_workers;
    }
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      const std::lock_guard lock(shared.mutex);
      --shared.running_workers;
      if (threads.empty()) throw;
      break;  // go on with the workers there are
    }
  }

  std::unique_lock lock(shared.mutex);
  for (;;) {
    for (auto it = shared.finished.find(shared.next_to_deliver); it != shared.finished.end();
         it = shared.finished.find(shared.next_to_deliver)) {
      const LookupResult result = std::move(it->second);
      shared.finished.erase(it);
      ++shared.next_to_deliver;
      lock.unlock();
      shared.result_taken.notify_all();
      deliver(result);
      lock.lock();
    }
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
    const LookupResult result = LookUpOrReport(who, std::move(item->text), read_logs_);
    std::optional<TickTimer::Hold> hold;
    if (timer) hold.emplace();
    deliver(result);
  }
}

}  // namespace ardelink::tool
