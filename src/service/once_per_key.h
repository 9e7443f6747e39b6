#ifndef ARDELINK_SERVICE_ONCE_PER_KEY_H
#define ARDELINK_SERVICE_ONCE_PER_KEY_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace ardelink::detail {

// Work done once per key in a run, shared by the worker threads: the first
// call for a key runs `make`; a call for the same key made meanwhile waits
// for that result (blocked, not spinning); later calls reuse it. So an
// address that appears again in one run is looked up once.
//
// Finished results are kept up to a `capacity` of their total `weight`
// (each weighs 1 without one), the oldest dropped first, so a run over
// millions of distinct addresses keeps bounded memory; a key asked again
// after its result was dropped runs `make` again.
template <typename Value>
class OncePerKey {
 public:
  using Weight = std::function<std::size_t(const Value&)>;

  explicit OncePerKey(std::size_t capacity = std::numeric_limits<std::size_t>::max(),
                      Weight weight = nullptr)
      : capacity_(capacity), weight_(std::move(weight)) {}

  template <typename Make>
  Value Get(const std::string& key, Make&& make) {
    std::unique_lock lock(mutex_);
    auto [it, first] = entries_.try_emplace(key);
    Entry& entry = it->second;  // map nodes stay put while others are added
    if (!first) {
      // A waited-for entry is not dropped until its waiters have read it.
      ++entry.waiters;
      done_.wait(lock, [&] { return entry.value || entry.error; });
      --entry.waiters;
      if (entry.error) std::rethrow_exception(entry.error);
      return *entry.value;
    }
    lock.unlock();
    std::optional<Value> value;
    try {
      value.emplace(make());
    } catch (...) {
      lock.lock();
      entry.error = std::current_exception();
    }
    if (value) {
      lock.lock();
      entry.weight = weight_ ? weight_(*value) : 1;
      if (entry.weight > capacity_ && entry.waiters == 0) {
        // Too heavy to keep and nobody waits for it: it goes out without a
        // copy, and the results kept stay.
        entries_.erase(it);
        return std::move(*value);
      }
      entry.value = *value;  // the one copy, kept for later calls
    } else {
      entry.weight = 1;
    }
    const std::exception_ptr error = entry.error;
    held_ += entry.weight;
    finished_.push_back(it);
    DropOldest();
    lock.unlock();
    done_.notify_all();
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }

  // Keys whose work has been started.
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  struct Entry {
    std::optional<Value> value;
    std::exception_ptr error;
    int waiters = 0;
    std::size_t weight = 0;
  };
  using Entries = std::map<std::string, Entry>;

  // Under the lock. An oldest entry still being read waits for a later call.
  void DropOldest() {
    while (held_ > capacity_ && !finished_.empty() && finished_.front()->second.waiters == 0) {
      held_ -= finished_.front()->second.weight;
      entries_.erase(finished_.front());
      finished_.pop_front();
    }
  }

  const std::size_t capacity_;
  const Weight weight_;
  std::size_t held_ = 0;  // the weight of the finished results kept
  mutable std::mutex mutex_;
  std::condition_variable done_;
  Entries entries_;
  std::deque<typename Entries::iterator> finished_;  // in the order they finished
};

}  // namespace ardelink::detail

#endif
