#ifndef ARDELINK_TOOLS_BATCH_RUNNER_H
#define ARDELINK_TOOLS_BATCH_RUNNER_H

#include <cstdint>
#include <functional>
#include <string>

#include "address_source.h"
#include "ardelink/who.h"
#include "options.h"

namespace ardelink::tool {

// What one lookup gave: the status text of GetIPInfo and the properties
// read right after it, on the same thread. An address that is not a dotted
// address is not looked up: its status is "Invalid Address" and the rest
// stays empty. A result from the answer cache is the kept answer of the
// original lookup.
struct LookupResult {
  std::string address;
  std::string status;
  std::string organization;  // the name the run shows (-e: the English one)
  std::string ip_range;
  std::string country;
  std::string whois_server;
  std::string whois_logs;  // read only when asked for
  // Machine-readable parts of the answer, and the Japanese name kept with it.
  std::string range_start;
  std::string range_end;
  std::string country_code;
  std::string organization_en;
  std::string organization_jp;
  bool cached = false;           // from the answer cache, not the registries
  std::int64_t answered_at = 0;  // when the answer was made: seconds since 1970, UTC
  std::string trace_error;  // why no trace file was written, when asked for one
  int exchanges_made = 0;
  int exchanges_answered = 0;
  std::string first_failure;
};

// About the memory a result holds, for the bounds of a batch.
std::size_t ResultBytes(const LookupResult& result);

// Sets a Who up as the options say.
void Configure(Who& who, const LookupOptions& options);

class CachedLookups;

// One lookup on the calling thread through `lookups` (the answer cache
// first), shown as `english` and `read_logs` say; memory running out around
// it becomes the status. The server uses it too, so that both hosts give
// the same record.
LookupResult LookUpOrReport(CachedLookups& lookups, Who& who, std::string address,
                            bool read_logs, bool english);

// Runs the lookups of a batch on worker threads, each with its own Who (the
// results of a lookup belong to its thread), and hands the results back in
// input order. With one job the lookups run on the calling thread.

class BatchRunner {
 public:
  // Every lookup goes through `lookups`: the answer cache and within-run
  // reuse.
  BatchRunner(const LookupOptions& options, unsigned jobs, CachedLookups& lookups);

  // `deliver` runs on the calling thread once per address, in input order,
  // as soon as that address and every one before it are done. `idle` (when
  // given) runs on the calling thread about once a second while nothing is
  // ready; with one job it runs from a timer signal while a lookup blocks
  // the thread, so it must be async-signal-safe, and never during `deliver`.
  void Run(AddressSource& source, const std::function<void(const LookupResult&)>& deliver,
           const std::function<void()>& idle);

 private:
  void RunHere(AddressSource& source, const std::function<void(const LookupResult&)>& deliver,
               const std::function<void()>& idle);

  const LookupOptions& options_;
  unsigned jobs_;
  CachedLookups& lookups_;
};

}  // namespace ardelink::tool

#endif
