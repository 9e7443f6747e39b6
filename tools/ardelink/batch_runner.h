#ifndef ARDELINK_TOOLS_BATCH_RUNNER_H
#define ARDELINK_TOOLS_BATCH_RUNNER_H

#include <functional>

#include "host/address_source.h"
#include "ardelink/lookups.h"
#include "ardelink/record.h"

namespace ardelink::tool {

// Runs the lookups of the addresses `source` gives through `lookups` and
// hands the records back in input order. With one job the lookups run on
// the calling thread.
//
// `deliver` runs on the calling thread once per address, in input order,
// as soon as that address and every one before it are done. `idle` (when
// given) runs on the calling thread about once a second while nothing is
// ready; with one job it runs from a timer signal while a lookup blocks
// the thread, so it must be async-signal-safe, and never during `deliver`.
void RunBatch(Lookups& lookups, unsigned jobs, AddressSource& source,
              const std::function<void(const Record&)>& deliver,
              const std::function<void()>& idle);

}  // namespace ardelink::tool

#endif
