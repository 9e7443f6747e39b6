/*
 * Runs lookups through a Lookups service and turns its cache warning into a CacheError. LookUpOnce
 * makes a service for one address; LookupStream keeps one for many, passes addresses to its batch
 * and hands records back until Close, after which Submit and Next throw.
 */
#include "python_lookups.h"

#include <stdexcept>
#include <utility>

#include "ardelink/answer_cache.h"

namespace ardelink::python {
namespace {

void ThrowIfCacheGivenUp(Lookups& lookups) {
  if (auto warning = lookups.TakeWarning()) {
    throw CacheError(CacheError::Kind::kUnavailable, *warning);
  }
}

}  // namespace

Record LookUpOnce(LookupConfig config, const std::string& address) {
  Lookups lookups(std::move(config));
  Record record = lookups.LookUp(address);
  ThrowIfCacheGivenUp(lookups);
  return record;
}

// batch_ works on lookups_, so lookups_ must be declared first: members are built in that order
// and destroyed in reverse.
LookupStream::LookupStream(LookupConfig config, unsigned jobs)
    : lookups_(std::move(config)), batch_(lookups_, jobs) {}

LookupStream::~LookupStream() { Close(); }

void LookupStream::Submit(std::string address) {
  if (closed_) throw std::logic_error("the batch is closed");
  batch_.Submit(std::move(address));
}

std::size_t LookupStream::Pending() const { return batch_.Pending(); }

std::optional<Record> LookupStream::Next(std::chrono::milliseconds wait) {
  if (closed_) throw std::logic_error("the batch is closed");
  if (batch_.Pending() == 0) throw std::logic_error("no address is pending");
  std::optional<Record> record = batch_.Next(wait);
  if (record) ThrowIfCacheGivenUp(lookups_);
  return record;
}

void LookupStream::Close() {
  closed_ = true;
  batch_.Close();
}

}  // namespace ardelink::python
