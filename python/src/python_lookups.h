#ifndef ARDELINK_PYTHON_PYTHON_LOOKUPS_H
#define ARDELINK_PYTHON_PYTHON_LOOKUPS_H

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "ardelink/lookups.h"
#include "ardelink/record.h"

namespace ardelink::python {

// The package promises that a cache which cannot serve raises CacheError,
// where the service goes on without it: its warning is raised instead of
// the record. Nothing here touches Python: callers release the GIL.

// One lookup through a service of its own. Blocks until it ends.
Record LookUpOnce(LookupConfig config, const std::string& address);

// The lookups of one lookup_many call: one service, so that the call reuses
// what it asked before and asks one address of a network at a time, and
// its records handed back in the order submitted.
class LookupStream {
 public:
  LookupStream(LookupConfig config, unsigned jobs);
  ~LookupStream();
  LookupStream(const LookupStream&) = delete;
  LookupStream& operator=(const LookupStream&) = delete;

  void Submit(std::string address);
  // Submitted and not yet handed back.
  std::size_t Pending() const;
  // Waits at most `wait` for the record of the oldest address not yet
  // handed back: nothing when it is not done by then. Throws CacheError
  // once the cache was given up, std::logic_error when none is pending or
  // the stream is closed.
  std::optional<Record> Next(std::chrono::milliseconds wait);
  // Drops the addresses not yet started and waits for those under way.
  void Close();

 private:
  Lookups lookups_;
  LookupBatch batch_;
  bool closed_ = false;
};

}  // namespace ardelink::python

#endif
