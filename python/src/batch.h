#ifndef ARDELINK_PYTHON_BATCH_H
#define ARDELINK_PYTHON_BATCH_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "answer_record.h"
#include "lookup_options.h"

namespace ardelink::python {

// Lookups run on threads of their own, each with its own Who (the results
// of a lookup belong to its thread), handed back in the order they were
// submitted. Nothing here touches Python: callers release the GIL around
// Next and Close.
class Batch {
 public:
  // `cache` may be null; it is shared by the threads (it opens a
  // connection a thread).
  Batch(LookupOptions options, unsigned jobs, std::size_t per_server,
        std::shared_ptr<AnswerCache> cache, std::chrono::seconds max_age);
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  void Submit(std::string address);
  // Submitted and not yet handed back.
  std::size_t Pending() const;
  // Waits at most `wait` for the answer to the oldest address not yet
  // handed back: nothing when it is not done by then. Throws what its
  // lookup threw (CacheError), std::logic_error when none is pending or
  // the batch is closed.
  std::optional<AnswerRecord> Next(std::chrono::milliseconds wait);
  // Drops the addresses not yet started and waits for those under way.
  void Close();

 private:
  struct Outcome {
    AnswerRecord record;
    std::exception_ptr error;
  };
  void Work();

  LookupOptions options_;
  unsigned jobs_;
  std::shared_ptr<AnswerCache> cache_;
  std::chrono::seconds max_age_;

  mutable std::mutex mutex_;
  std::condition_variable work_added_;
  std::condition_variable outcome_added_;
  std::deque<std::pair<std::size_t, std::string>> queue_;
  std::map<std::size_t, Outcome> finished_;
  std::size_t submitted_ = 0;
  std::size_t delivered_ = 0;
  unsigned idle_workers_ = 0;
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace ardelink::python

#endif
