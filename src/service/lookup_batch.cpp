#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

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
  std::condition_variable record_added;
  std::condition_variable record_taken;
  std::map<std::size_t, Record> finished;
  std::size_t bytes_ahead = 0;  // of the finished records not yet handed back
  std::size_t submitted = 0;
  std::size_t delivered = 0;
  bool input_ended = false;
  bool closing = false;
  // Last: its workers are gone before what they write to.
  std::unique_ptr<LookupQueue> queue;

  // Under the lock.
  bool HasRoom() const {
    return submitted - delivered < std::size_t{jobs} * kRecordsAheadPerJob &&
           bytes_ahead <= kBytesAhead;
  }

  void Finished(std::size_t index, std::optional<Record> record) {
    if (!record) return;  // dropped by Close
    const std::size_t bytes = RecordBytes(*record);
    {
      const std::lock_guard lock(mutex);
      finished.emplace(index, std::move(*record));
      bytes_ahead += bytes;
    }
    record_added.notify_all();
  }
};

LookupBatch::LookupBatch(Lookups& lookups, unsigned jobs)
    : LookupBatch(lookups, jobs, lookups.config().view) {}

LookupBatch::LookupBatch(Lookups& lookups, unsigned jobs, const LookupView& view)
    : impl_(std::make_unique<Impl>(lookups, jobs, view)) {
  impl_->queue = std::make_unique<LookupQueue>(lookups, impl_->jobs, 0);
}

LookupBatch::~LookupBatch() { Close(); }

bool LookupBatch::HasRoom() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->HasRoom();
}

void LookupBatch::WaitForRoom() {
  std::unique_lock lock(impl_->mutex);
  impl_->record_taken.wait(lock, [&] { return impl_->closing || impl_->HasRoom(); });
}

void LookupBatch::Submit(std::string address) {
  {
    // Held while queueing, so that Close cannot take the queue away under it.
    const std::lock_guard lock(impl_->mutex);
    if (impl_->closing) return;
    const std::size_t index = impl_->submitted++;
    Impl* const impl = impl_.get();
    impl_->queue->TrySubmit(std::move(address), impl_->view,
                            [impl, index](std::optional<Record> record) {
                              impl->Finished(index, std::move(record));
                            });
  }
  // A caller waiting in Next with none pending learns of it.
  impl_->record_added.notify_all();
}

void LookupBatch::EndInput() {
  {
    const std::lock_guard lock(impl_->mutex);
    impl_->input_ended = true;
  }
  impl_->record_added.notify_all();
}

std::size_t LookupBatch::Pending() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->submitted - impl_->delivered;
}

bool LookupBatch::Done() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->input_ended && impl_->delivered == impl_->submitted;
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
  {
    const std::lock_guard lock(impl_->mutex);
    if (impl_->closing) return;
    impl_->closing = true;
  }
  impl_->record_taken.notify_all();
  impl_->record_added.notify_all();
  // Drops what has not started and waits for the lookups under way.
  impl_->queue.reset();
  const std::lock_guard lock(impl_->mutex);
  impl_->finished.clear();
  impl_->bytes_ahead = 0;
  impl_->submitted = impl_->delivered;
}

}  // namespace ardelink
