#ifndef ARDELINK_LOOKUPS_H
#define ARDELINK_LOOKUPS_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ardelink/address.h"
#include "ardelink/answer_cache.h"
#include "ardelink/as_number.h"
#include "ardelink/export.h"
#include "ardelink/record.h"
#include "ardelink/settings.h"

namespace ardelink {

// The longest address text taken, in bytes; anything longer is an invalid
// address, whatever it holds.
inline constexpr std::size_t kLongestAddressText = 4096;

// The address a text names: Address::Parse over the text without the
// space around it (TrimmedText). Nothing for any other text, or one longer
// than kLongestAddressText.
ARDELINK_API std::optional<Address> AddressOfText(std::string_view text);

// The AS number a text names ("AS2497", "as2497", and "2497" when bare
// numbers are taken), the blanks and tabs around it removed. Nothing for
// any other text, or one longer than kLongestAddressText.
ARDELINK_API std::optional<AsNumber> AsNumberOfText(std::string_view text, AsNumber::Bare bare);

// How many exchanges with one registry server may run at the same time at
// most, whatever a caller asks; and what a caller gets by default.
inline constexpr unsigned kMostPerServer = 64;
inline constexpr unsigned kDefaultPerServer = 4;

// How a record is shown: the organisation's language and whether it
// carries the transcript.
struct LookupView {
  bool english = false;
  bool with_logs = false;
};

// How the lookups of a service are made and kept.
struct LookupConfig {
  Settings settings;
  // Options of every lookup.
  bool all_log = false;
  bool trace = false;   // FileLog: WhoisTrace.txt in the current folder
  bool append = false;  // LogAppend
  std::string feed = "\n";  // what ends each transcript entry
  LookupView view;          // for calls that name none

  // Kept answers, shared with other services and processes; null: none.
  std::shared_ptr<AnswerCache> cache;
  std::chrono::seconds max_age = AnswerCache::kDefaultMaxAge;
  bool refresh = false;  // ask again and replace what is kept

  // Exchanges with one server at the same time, across all lookups of the
  // service: 1 to kMostPerServer (more counts as kMostPerServer), 0 for no
  // bound. Ignored when settings already carry an exchange limiter.
  unsigned per_server = kDefaultPerServer;

  // Whether an address asked again in the service's life reuses the first
  // answer. A server's life has no end: it reuses only what the cache keeps.
  enum class Reuse { kWithinRun, kCacheOnly };
  Reuse reuse = Reuse::kWithinRun;

  // Whether a text of digits alone is an AS number. "AS2497" always is.
  bool asn = false;
};

// The one way every host looks addresses up: the address checked and made
// canonical (an AS number is looked up as one, canonical "AS2497", a
// special-purpose one answered here like a special-purpose address), a special-purpose address answered with its block and sent
// nowhere (unless settings.ask_special), the answer cache first, one lookup at a time for the addresses
// of one block, reuse within a run, the per-server bound, the keep rule and
// the presentation rule (a NotFound that no registry answered is
// Unreachable; records without an answer show none). Any thread may call
// it, many at once. No member throws: what goes wrong around a lookup is its
// record's status (kFailed).
class ARDELINK_API Lookups {
 public:
  explicit Lookups(LookupConfig config);
  ~Lookups();
  Lookups(const Lookups&) = delete;
  Lookups& operator=(const Lookups&) = delete;

  // Blocks the calling thread until the lookup ends.
  Record LookUp(std::string_view address);
  Record LookUp(std::string_view address, const LookupView& view);

  // Why the cache stopped serving, once; then nothing. The service goes on
  // without it.
  std::optional<std::string> TakeWarning();

  const LookupConfig& config() const;

  // Whether special-purpose addresses are sent after all; starts as
  // config().settings.ask_special, which it leaves as it was. Lookups that
  // start after the call follow it. Any thread.
  void SetAskSpecial(bool ask);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A fixed number of worker threads running lookups of one service, and a
// bounded queue of addresses waiting for one. Each lookup's end is told to
// its `done` on the worker's thread: the record, or nothing when the queue
// stopped before it ran.
class ARDELINK_API LookupQueue {
 public:
  using Done = std::function<void(std::optional<Record>)>;

  // Starts `workers` threads (at least 1; as many as the system gives,
  // std::system_error when it gives none). `queue_limit`: addresses that
  // may wait, 0 for no bound.
  LookupQueue(Lookups& lookups, unsigned workers, std::size_t queue_limit);
  ~LookupQueue();  // Stop(), then waits for the lookups under way
  LookupQueue(const LookupQueue&) = delete;
  LookupQueue& operator=(const LookupQueue&) = delete;

  // Queues the lookup; false when the queue is full or stopping.
  bool TrySubmit(std::string address, const LookupView& view, Done done);
  // Waits (blocked) for room in the queue; false once it stops.
  bool Submit(std::string address, const LookupView& view, Done done);

  // Takes no more lookups and ends the queued ones with nothing; lookups in
  // progress finish (each is bounded by its wait limits). Any thread.
  void Stop();
  bool stopping() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Lookups on worker threads of their own, handed back in the order they
// were submitted. The look-ahead is bounded: HasRoom says when a caller
// should submit more.
class ARDELINK_API LookupBatch {
 public:
  // Up to `jobs` lookups at once (at least 1), on threads started here
  // (std::system_error when the system gives none).
  LookupBatch(Lookups& lookups, unsigned jobs);
  LookupBatch(Lookups& lookups, unsigned jobs, const LookupView& view);
  ~LookupBatch();  // Close()
  LookupBatch(const LookupBatch&) = delete;
  LookupBatch& operator=(const LookupBatch&) = delete;

  // Whether the records submitted and not yet handed back leave room for
  // another: fewer than 64 a job, and their finished ones hold less than
  // 64 MiB. Submitting regardless is allowed.
  bool HasRoom() const;
  // Waits (blocked) until HasRoom, or the batch is closed.
  void WaitForRoom();
  void Submit(std::string address);
  // No more addresses will come: Next no longer waits when none is pending.
  void EndInput();
  // Submitted and not yet handed back.
  std::size_t Pending() const;
  // The input ended and every record was handed back.
  bool Done() const;
  // Waits at most `wait` for the oldest record not yet handed back (or, when
  // none is pending, for one to be submitted). Nothing when it is not done
  // by then, or when the input ended with none pending.
  std::optional<Record> Next(std::chrono::milliseconds wait);
  // Drops the addresses not yet started and waits for those under way.
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ardelink

#endif
