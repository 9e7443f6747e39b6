#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "ardelink/lookups.h"

namespace ardelink {
namespace {

// Records kept while an earlier lookup is still under way: a slow address
// holds back the output, not the memory of the whole input. Many small
// records (answers from the cache come fast) but few large ones.
constexpr std::size_t kRecordsAheadPerJob = 64;
constexpr std::size_t kBytesAhead = 64 << 20;

}  // namespace

struct LookupBatch::Impl {
  Impl(Lookups& service, unsigned job_count, const LookupView& shown)
      : lookups(service), jobs(std::max(job_count, 1U)), view(shown) {}

  Lookups& lookups;
  const unsigned jobs;
  const LookupView view;

  mutable std::mutex mutex;
  std::condition_variable work_added;
  std::condition_variable record_added;
  std::condition_variable record_taken;
  bool input_ended = false;
  std::deque<std::pair<std::size_t, std::string>> queue;
  std::map<std::size_t, Record> finished;
  std::size_t bytes_ahead = 0;  // of the finished records not yet handed back
  std::size_t submitted = 0;
  std::size_t delivered = 0;
  unsigned idle_workers = 0;
  bool closing = false;
  std::vector<std::thread> workers;

  void Work() {
    std::unique_lock lock(mutex);
    for (;;) {
      ++idle_workers;
      work_added.wait(lock, [&] { return closing || !queue.empty(); });
      --idle_workers;
      if (closing) return;
      auto [index, address] = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      Record record = lookups.LookUp(address, view);
      lock.lock();
      const std::size_t bytes = RecordBytes(record);
      finished.emplace(index, std::move(record));
      bytes_ahead += bytes;
      record_added.notify_all();
    }
  }

  // Under the lock.
  bool HasRoom() const {
    return submitted - delivered < std::size_t{jobs} * kRecordsAheadPerJob &&
           bytes_ahead <= kBytesAhead;
  }

  // Under the lock: one more worker while the queue outgrows the idle ones.
  void Staff() {
    if (workers.size() >= jobs || idle_workers >= queue.size()) return;
    try {
      workers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Go on with the workers there are; with none the lookup runs here.
    }
  }
};

LookupBatch::LookupBatch(Lookups& lookups, unsigned jobs)
    : LookupBatch(lookups, jobs, lookups.config().view) {}

LookupBatch::LookupBatch(Lookups& lookups, unsigned jobs, const LookupView& view)
    : impl_(std::make_unique<Impl>(lookups, jobs, view)) {}

LookupBatch::~LookupBatch() { Close(); }

bool LookupBatch::HasRoom() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->HasRoom();
}

void LookupBatch::WaitForRoom() {
  std::unique_lock lock(impl_->mutex);
  impl_->record_taken.wait(lock, [&] { return impl_->closing || impl_->HasRoom(); });
}

void LookupBatch::EndInput() {
  {
    const std::lock_guard lock(impl_->mutex);
    impl_->input_ended = true;
  }
  impl_->record_added.notify_all();
}

bool LookupBatch::Done() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->input_ended && impl_->delivered == impl_->submitted;
}

void LookupBatch::Submit(std::string address) {
  std::unique_lock lock(impl_->mutex);
  const std::size_t index = impl_->submitted++;
  impl_->queue.emplace_back(index, std::move(address));
  impl_->Staff();
  if (impl_->workers.empty()) {
    // No thread could be started: the lookup runs on the caller's.
    auto [at, text] = std::move(impl_->queue.back());
    impl_->queue.pop_back();
    lock.unlock();
    Record record = impl_->lookups.LookUp(text, impl_->view);
    lock.lock();
    impl_->bytes_ahead += RecordBytes(record);
    impl_->finished.emplace(at, std::move(record));
    impl_->record_added.notify_all();
    return;
  }
  impl_->work_added.notify_one();
  // A caller waiting in Next with none pending learns of it.
  impl_->record_added.notify_all();
}

std::size_t LookupBatch::Pending() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->submitted - impl_->delivered;
}

std::optional<Record> LookupBatch::Next(std::chrono::milliseconds wait) {
  std::unique_lock lock(impl_->mutex);
  const bool ready = impl_->record_added.wait_for(lock, wait, [&] {
    return impl_->finished.count(impl_->delivered) != 0 ||
           (impl_->delivered == impl_->submitted && (impl_->input_ended || impl_->closing));
  });
  if (!ready || impl_->finished.count(impl_->delivered) == 0) return std::nullopt;
  auto found = impl_->finished.find(impl_->delivered);
  Record record = std::move(found->second);
  impl_->finished.erase(found);
  impl_->bytes_ahead -= std::min(impl_->bytes_ahead, RecordBytes(record));
  ++impl_->delivered;
  lock.unlock();
  impl_->record_taken.notify_all();
  return record;
}

void LookupBatch::Close() {
  std::vector<std::thread> workers;
  {
    const std::lock_guard lock(impl_->mutex);
    impl_->closing = true;
    impl_->queue.clear();
    workers = std::move(impl_->workers);
  }
  impl_->work_added.notify_all();
  impl_->record_taken.notify_all();
  impl_->record_added.notify_all();
  for (std::thread& worker : workers) worker.join();
  const std::lock_guard lock(impl_->mutex);
  impl_->finished.clear();
  impl_->bytes_ahead = 0;
  impl_->submitted = impl_->delivered;
}

}  // namespace ardelink
