#ifndef ARDELINK_TOOLS_CACHED_LOOKUPS_H
#define ARDELINK_TOOLS_CACHED_LOOKUPS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "ardelink/answer_cache.h"
#include "ardelink/who.h"
#include "batch_runner.h"
#include "block_gate.h"
#include "once_per_key.h"
#include "options.h"

namespace ardelink::tool {

// The cache the options name, or none (--no-cache). A file that cannot
// serve (foreign, of another version, damaged, not writable) gives `warn`
// one line and no cache: the lookups do not depend on it, and the file is
// left as it is.
std::unique_ptr<AnswerCache> OpenCache(const CacheOptions& options,
                                       const std::function<void(const std::string&)>& warn);

// Whether the answer cache keeps a result: what the registries said
// ("OK", "NotFound", an error text read from a reply), and only when no
// exchange of the lookup failed, since the registry that could not be asked
// may hold the answer. Never "Invalid Address" or "Unreachable", and not
// an answer whose transcript is longer than kLongestKeptTranscript: real
// answers are a few kilobytes, and a flood is no answer worth a week.
inline constexpr std::size_t kLongestKeptTranscript = 1 << 20;
bool Keepable(const LookupResult& result);

// The lookups of a run: each distinct address once (later records reuse
// the first answer), the answer cache asked first, and what the registries
// said kept for later runs. Used by every worker thread at once.
class CachedLookups {
 public:
  // How a record is shown: the English organisation name, the transcript.
  struct View {
    bool english = false;
    bool read_logs = false;
  };
  // Whether an address asked again reuses the first answer. A server's run
  // has no end, so it reuses only what the cache keeps, within its age.
  enum class Reuse { kWithinRun, kCacheOnly };

  // The memory of the finished results kept for within-run reuse; older
  // ones are dropped, and an address asked again after that is found in
  // the cache.
  static constexpr std::size_t kReusedBytes = 32 << 20;

  // `cache` may be null: every address goes to the registries.
  CachedLookups(std::unique_ptr<AnswerCache> cache, const CacheOptions& options, bool english,
                bool read_logs, Reuse reuse = Reuse::kWithinRun);
  ~CachedLookups();

  // The record of `address`, looked up with `who` (the calling thread's),
  // shown as the run's options say or as `view` says.
  LookupResult Get(Who& who, std::string address);
  LookupResult Get(Who& who, std::string address, View view);

  // Why the cache stopped serving during the run, once; then nothing.
  std::optional<std::string> TakeWarning();

 private:
  LookupResult Make(Who& who, const std::string& address, View view);
  std::optional<LookupResult> FromCache(const std::string& address, View view);
  // True when an answer's range was kept.
  bool Keep(const LookupResult& result);
  void GiveUp(const CacheError& error);
  bool KeptInThisRun(const CachedAnswer& answer);
  AnswerCache* cache() const;

  std::unique_ptr<AnswerCache> cache_;
  std::atomic<bool> serving_;
  CacheOptions options_;
  View view_;
  Reuse reuse_;
  std::mutex kept_mutex_;
  std::set<std::string> kept_ranges_;  // with --refresh: "start-end" of the ranges kept
  OncePerKey<LookupResult> once_{kReusedBytes, ResultBytes};
  BlockGate gate_;
  std::mutex warning_mutex_;
  std::optional<std::string> warning_;
  bool warned_ = false;
};

}  // namespace ardelink::tool

#endif
