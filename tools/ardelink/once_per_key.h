#ifndef ARDELINK_TOOL_ONCE_PER_KEY_H
#define ARDELINK_TOOL_ONCE_PER_KEY_H

#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace ardelink::tool {

// Work done once per key in a run, shared by the worker threads: the first
// call for a key runs `make`; a call for the same key made meanwhile waits
// for that result (blocked, not spinning); later calls reuse it. So an
// address that appears again in one run is looked up once.
template <typename Value>
class OncePerKey {
 public:
  template <typename Make>
  Value Get(const std::string& key, Make&& make) {
    std::unique_lock lock(mutex_);
    auto [it, first] = entries_.try_emplace(key);
    Entry& entry = it->second;  // map nodes stay put while others are added
    if (!first) {
      done_.wait(lock, [&] { return entry.value || entry.error; });
      if (entry.error) std::rethrow_exception(entry.error);
      return *entry.value;
    }
    lock.unlock();
    try {
      Value value = make();
      lock.lock();
      entry.value = value;
    } catch (...) {
      lock.lock();
      entry.error = std::current_exception();
    }
    done_.notify_all();
    if (entry.error) std::rethrow_exception(entry.error);
    return *entry.value;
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
  };
  mutable std::mutex mutex_;
  std::condition_variable done_;
  std::map<std::string, Entry> entries_;
};

}  // namespace ardelink::tool

#endif
