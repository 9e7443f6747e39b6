/*
 * Answers an address from the answer cache where possible and from the registries otherwise,
 * keeping new answers for later. Get checks the text and goes to Make, directly or through the
 * reuse within the run; Make tries the cache, enters the gate of the address's block, tries again,
 * and only then asks and stores. The first cache error switches the cache off for the rest of the
 * run, and lookups carry on without it. The warning about it waits until the caller takes it.
 */
#include "cached_lookups.h"

#include <exception>
#include <utility>

#include "address_check.h"
#include "lookup_status.h"

namespace ardelink::tool {
namespace {

// Leaves the address empty for the caller to fill in. The shown name and the joined range are
// built first, because the later lines move their source strings away.
LookupResult ResultOf(CachedAnswer answer, bool english, bool read_logs) {
  LookupResult result;
  result.status = std::move(answer.status);
  result.organization = english ? answer.organization_en : answer.organization_jp;
  result.ip_range = answer.range_start + " \uFF5E " + answer.range_end;
  result.country = std::move(answer.country);
  result.whois_server = std::move(answer.whois_server);
  if (read_logs) result.whois_logs = std::move(answer.whois_logs);
  result.range_start = std::move(answer.range_start);
  result.range_end = std::move(answer.range_end);
  result.country_code = std::move(answer.country_code);
  result.organization_en = std::move(answer.organization_en);
  result.organization_jp = std::move(answer.organization_jp);
  result.answered_at = answer.answered_at;
  return result;
}

// Copies instead of moving, since the result is still returned after it is kept. Both names are
// kept but not which one was shown, so a later hit can be shown in either language.
CachedAnswer AnswerOf(const LookupResult& result, const std::string& address) {
  CachedAnswer answer;
  answer.address = address;
  answer.status = result.status;
  answer.range_start = result.range_start;
  answer.range_end = result.range_end;
  answer.organization_jp = result.organization_jp;
  answer.organization_en = result.organization_en;
  answer.country_code = result.country_code;
  answer.country = result.country;
  answer.whois_server = result.whois_server;
  answer.whois_logs = result.whois_logs;
  answer.answered_at = result.answered_at;
  return answer;
}

// Asks the registries about a dotted address. The transcript is read when
// it is printed or kept.
LookupResult AskRegistries(Who& who, const std::string& address, bool english, bool read_logs) {
  // Must run before the reads below, which take the properties this lookup leaves in the Who.
  const std::string status = who.GetIPInfo(address);
  LookupResult result =
      ResultOf(AnswerCache::FromLookup(who, english ? kFalse : kTrue, address, status,
                                       AnswerCache::Now(), read_logs),
               english, read_logs);
  result.trace_error = who.TraceError();
  result.exchanges_made = who.ExchangesMade();
  result.exchanges_answered = who.ExchangesAnswered();
  result.first_failure = who.FirstFailure();
  Present(result);
  return result;
}

LookupResult InvalidAddress(std::string address) {
  LookupResult result;
  result.status = kInvalidAddress;
  result.address = std::move(address);
  result.answered_at = AnswerCache::Now();
  return result;
}

}  // namespace

std::unique_ptr<AnswerCache> OpenCache(const CacheOptions& options,
                                       const std::function<void(const std::string&)>& warn) {
  // Null means no cache, whether unwanted or failed to open; only the failure gives a warning.
  if (!options.use) return nullptr;
  try {
    return std::make_unique<AnswerCache>(options.path ? *options.path
                                                      : AnswerCache::DefaultPath());
  } catch (const CacheError& e) {
    warn(std::string("no answer cache in this run: ") + e.what());
    return nullptr;
  }
}

bool Keepable(const LookupResult& result) {
  if (result.status == kUnreachable || result.status == kInvalidAddress) return false;
  // A lookup in which some exchange failed is not kept even if its status is "OK". A transcript of
  // exactly the longest length still is.
  return result.first_failure.empty() && result.whois_logs.size() <= kLongestKeptTranscript;
}

CachedLookups::CachedLookups(std::unique_ptr<AnswerCache> cache, const CacheOptions& options,
                             bool english, bool read_logs, Reuse reuse)
    : cache_(std::move(cache)),
      serving_(cache_ != nullptr),
      options_(options),
      view_{english, read_logs},
      reuse_(reuse) {}

CachedLookups::~CachedLookups() = default;

// Gives null once the cache is given up, but the object itself stays until destruction, so a
// pointer another worker already holds remains valid.
AnswerCache* CachedLookups::cache() const { return serving_ ? cache_.get() : nullptr; }

void CachedLookups::GiveUp(const CacheError& error) {
  serving_ = false;
  const std::lock_guard lock(warning_mutex_);
  // Workers may fail one after the other; only the first error becomes the warning, even after
  // that warning has been taken.
  if (warned_) return;
  warned_ = true;
  warning_ = std::string("answer cache given up, the run goes on without it: ") + error.what();
}

std::optional<std::string> CachedLookups::TakeWarning() {
  const std::lock_guard lock(warning_mutex_);
  return std::exchange(warning_, std::nullopt);
}

std::optional<LookupResult> CachedLookups::FromCache(const std::string& address, View view) {
  AnswerCache* const kept = cache();
  if (kept == nullptr) return std::nullopt;
  try {
    auto hit = kept->Find(address, options_.max_age);
    if (!hit || (options_.refresh && !KeptInThisRun(*hit))) return std::nullopt;
    LookupResult result = ResultOf(std::move(*hit), view.english, view.read_logs);
    // As the lookup showed it: no range text of two empty ends.
    if (result.status == "NotFound") ClearAnswer(result);
    result.cached = true;
    return result;
  } catch (const CacheError& e) {
    GiveUp(e);
    return std::nullopt;
  }
}

// --refresh reuses only the ranges this run has asked about: answers of
// earlier runs may be of the same second, so times cannot tell them apart.
bool CachedLookups::KeptInThisRun(const CachedAnswer& answer) {
  const std::lock_guard lock(kept_mutex_);
  return kept_ranges_.count(answer.range_start + "-" + answer.range_end) != 0;
}

// True only if the answer can serve neighbours in the same block. A "NotFound" without failures is
// stored, yet gives false, so that Make lets the waiting workers go on together.
bool CachedLookups::Keep(const LookupResult& result) {
  AnswerCache* const kept = cache();
  if (kept == nullptr || !Keepable(result)) return false;
  try {
    kept->Store(AnswerOf(result, result.address));
  } catch (const CacheError& e) {
    GiveUp(e);
    return false;
  }
  // Reached only after a successful store, so a range is noted for refresh only when its answer is
  // in the cache.
  if (result.status != "OK") return false;
  if (options_.refresh) {
    const std::lock_guard lock(kept_mutex_);
    kept_ranges_.insert(result.range_start + "-" + result.range_end);
  }
  return true;
}

LookupResult CachedLookups::Make(Who& who, const std::string& address, View view) {
  if (auto hit = FromCache(address, view)) return std::move(*hit);
  // Another worker may be asking about an address of the same network:
  // wait for it, then its answer is kept.
  std::optional<BlockGate::Pass> pass;
  // Without a cache a waiter would find nothing new after the wait, so the gate is skipped. The
  // pass lives until Make returns, so the answer is stored before the next worker enters.
  if (cache() != nullptr) {
    pass.emplace(gate_.Enter(address));
    if (auto hit = FromCache(address, view)) return std::move(*hit);
  }
  // Asked anew, as the tries above may have given the cache up. While it serves, the transcript is
  // read even if this view hides it, so that the kept answer has it for views that show it.
  const bool keep = cache() != nullptr;
  LookupResult asked = AskRegistries(who, address, view.english, view.read_logs || keep);
  // Keep stores the answer under this address, so it has to be set first.
  asked.address = address;
  asked.answered_at = AnswerCache::Now();
  if (!Keep(asked) && pass) pass->KeptNoRange();
  // Given back, not just emptied: the record is kept for reuse.
  if (!view.read_logs) std::string().swap(asked.whois_logs);
  return asked;
}

LookupResult CachedLookups::Get(Who& who, std::string address) {
  return Get(who, std::move(address), view_);
}

LookupResult CachedLookups::Get(Who& who, std::string address, View view) {
  // Nothing but a dotted address is sent anywhere or kept.
  const auto checked = CheckedAddress(address);
  if (!checked) return InvalidAddress(std::move(address));
  // A copy without the surrounding blanks, because the checked view points into the address, which
  // is moved from below.
  const std::string key(*checked);
  LookupResult result;
  if (reuse_ == Reuse::kCacheOnly) {
    result = Make(who, key, view);
  } else {
    // Records shown differently are different records.
    const std::string shown = std::string(view.english ? "e" : "-") + (view.read_logs ? "l" : "-");
    result = once_.Get(shown + key, [&] { return Make(who, key, view); });
  }
  result.address = std::move(address);
  return result;
}

}  // namespace ardelink::tool
