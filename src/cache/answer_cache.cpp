/*
 * Keeps lookup answers in an SQLite file and gives back those still young enough. Each call on the
 * file borrows a connection from a mutex-guarded pool through a Lease, which returns it when the
 * call ends. Answers are kept under the canonical address and a text naming the servers asked, so
 * storing and finding must normalise both alike. Opening the cache also drops very old answers
 * when the last such pruning is long enough ago.
 */
#include "ardelink/answer_cache.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

#include "ardelink/address.h"
#include "ardelink/settings.h"
#include "cache/cache_care.h"
#include "cache/cache_connection.h"
#include "cache/cache_file.h"

namespace ardelink {

CacheError::CacheError(Kind kind, const std::string& what)
    : std::runtime_error(what), kind_(kind) {}

// Connections wait here between calls. A call takes one (or opens a new one
// when all are busy), so no two threads ever use one connection at once and
// the pool grows to the number of threads that use the cache together.
struct AnswerCache::Impl {
  Impl(std::string file, std::chrono::seconds max_age) : path(std::move(file)) {
    // The file is prepared before the first connection opens it. An exception from any step here
    // leaves the constructor, so no cache object comes to be.
    detail::PrepareCacheFile(path);
    idle.push_back(std::make_unique<detail::CacheConnection>(path, true));
    PruneIfDue(*idle.back(), max_age, Now());
  }

  // Answers far older than any opener reuses go once a day. A file this
  // run cannot write (another run holds it, it is read-only) keeps them
  // until a later opening.
  static void PruneIfDue(detail::CacheConnection& connection, std::chrono::seconds max_age,
                         std::int64_t now) {
    // An opener that reuses nothing says nothing of what others reuse.
    if (max_age.count() <= 0) return;
    const std::optional<std::int64_t> last = connection.last_pruned();
    std::int64_t since = 0;
    // A last pruning that lies in the future, as after the clock was set back, gives a negative
    // difference and counts as due. Otherwise a wrong stamp could hold pruning off for as long as
    // it is ahead.
    if (last && !__builtin_sub_overflow(now, *last, &since) && since >= 0 &&
        since < kSelfPruneEvery.count()) {
      return;
    }
    std::int64_t kept_for = 0;
    std::int64_t cutoff = 0;
    // The cutoff is now less kKeptAges times max_age. A huge max_age can overflow either step;
    // INT64_MIN then stands as the cutoff, and as no time lies below it nothing is dropped, though
    // the pruning is still stamped.
    if (__builtin_mul_overflow(max_age.count(), std::int64_t{kKeptAges}, &kept_for) ||
        __builtin_sub_overflow(now, kept_for, &cutoff)) {
      cutoff = INT64_MIN;
    }
    try {
      detail::DropAnswersBefore(connection.db(), cutoff, now);
    } catch (const CacheError& e) {
      // Only an unavailable file is passed over; any other kind of error ends the opening.
      if (e.kind() != CacheError::Kind::kUnavailable) throw;
    }
  }

  class Lease {
   public:
    explicit Lease(Impl& impl) : impl_(impl) {
      {
        // The lock covers the pool alone. A new connection is opened after it is released, so a
        // slow opening does not hold up threads that take or return one.
        std::lock_guard lock(impl_.mutex);
        if (!impl_.idle.empty()) {
          connection_ = std::move(impl_.idle.back());
          impl_.idle.pop_back();
        }
      }
      if (!connection_) connection_ = std::make_unique<detail::CacheConnection>(impl_.path, false);
    }
    // Runs when the call throws as well, so the connection is not lost to the pool. If the
    // constructor threw there is nothing to return, and this does not run.
    ~Lease() {
      std::lock_guard lock(impl_.mutex);
      impl_.idle.push_back(std::move(connection_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    detail::CacheConnection* operator->() { return connection_.get(); }

   private:
    Impl& impl_;
    std::unique_ptr<detail::CacheConnection> connection_;
  };

  std::string path;
  std::mutex mutex;
  // Holds only connections not lent out, and is guarded by mutex once the constructor is done. The
  // last one returned is the first lent.
  std::vector<std::unique_ptr<detail::CacheConnection>> idle;
};

namespace {

// Stands in for an empty servers text in finding, storing and dropping alike, so an answer stored
// without servers is found without them. Built once, at first use.
const std::string& DefaultServersKey() {
  static const std::string key = AnswerCache::ServersKey(Settings{});
  return key;
}

bool YoungEnough(const CachedAnswer& answer, std::chrono::seconds max_age, std::int64_t now) {
  std::chrono::seconds age_limit = max_age;
  // Any status but "OK" is held to kMissMaxAge, or to max_age when that is shorter.
  if (answer.status != "OK") age_limit = std::min(age_limit, AnswerCache::kMissMaxAge);
  std::int64_t age = 0;
  // An age past what 64 bits hold is no young one.
  if (__builtin_sub_overflow(now, answer.answered_at, &age)) return false;
  // The limit itself is already too old: with a limit of 60 seconds, an age of 59 passes and 60
  // does not. An answer dated after now has a negative age and passes.
  return age < age_limit.count();
}

}  // namespace

std::string AnswerCache::DefaultPath() { return detail::DefaultCachePath(); }

AnswerCache::AnswerCache(const std::string& path, std::chrono::seconds max_age)
    : impl_(std::make_unique<Impl>(path, max_age)) {}

AnswerCache::~AnswerCache() = default;

const std::string& AnswerCache::path() const { return impl_->path; }

std::optional<CachedAnswer> AnswerCache::Find(const std::string& address,
                                              std::chrono::seconds max_age,
                                              std::int64_t now) const {
  return Find(address, std::string(), max_age, now);
}

std::optional<CachedAnswer> AnswerCache::Find(const std::string& address,
                                              const std::string& servers,
                                              std::chrono::seconds max_age,
                                              std::int64_t now) const {
  const std::string& kept_by = servers.empty() ? DefaultServersKey() : servers;
  const auto parsed = Address::Parse(address);
  // Text that is no address is looked up as it stands, and by exact match only.
  const std::string& key = parsed ? parsed->ToString() : address;
  // Declared before the snapshot and so destroyed after it: the transaction is over by the time
  // another thread can take the connection.
  Impl::Lease connection(*impl_);
  // Both queries read inside one transaction, so a write by another connection cannot show in one
  // and not in the other.
  detail::SqliteTransaction snapshot = connection->ReadTransaction();
  const std::int64_t latest = detail::LatestAnswerTime(now);
  std::optional<CachedAnswer> in_range;
  // Only the smallest range counts: when it is too old, a larger one would
  // give a less specific answer than the registry gave last time.
  if (parsed) {
    in_range = parsed->is_ipv4()
                   ? connection->SmallestRangeHolding(parsed->ipv4(), kept_by, latest)
                   : connection->SmallestRangeHolding(parsed->bytes(), kept_by, latest);
    if (in_range && !YoungEnough(*in_range, max_age, now)) in_range.reset();
  }
  std::optional<CachedAnswer> exact = connection->Exact(key, kept_by, latest);
  snapshot.Commit();
  if (exact && !YoungEnough(*exact, max_age, now)) exact.reset();
  // When both are young the later answer wins, and on a tie the range does.
  if (in_range && exact) return exact->answered_at > in_range->answered_at ? exact : in_range;
  return in_range ? in_range : exact;
}

namespace {

// Whether an answer is kept as it is: under its canonical address and the
// servers it names.
bool Keyed(const CachedAnswer& answer) {
  if (answer.servers.empty()) return false;
  const auto parsed = Address::Parse(answer.address);
  return !parsed || parsed->ToString() == answer.address;
}

CachedAnswer KeyedCopy(const CachedAnswer& answer) {
  CachedAnswer keyed = answer;
  if (const auto parsed = Address::Parse(keyed.address)) keyed.address = parsed->ToString();
  if (keyed.servers.empty()) keyed.servers = DefaultServersKey();
  return keyed;
}

}  // namespace

void AnswerCache::Store(const CachedAnswer& answer) {
  std::optional<CachedAnswer> copy;
  // A copy is made only when the address or the servers must change; otherwise the caller's answer
  // goes down by pointer.
  if (!Keyed(answer)) copy.emplace(KeyedCopy(answer));
  Impl::Lease connection(*impl_);
  connection->Store({copy ? &*copy : &answer});
}

void AnswerCache::Store(const std::vector<CachedAnswer>& answers) {
  std::vector<CachedAnswer> copies;
  // `all` will hold pointers into this vector. Room for the worst case, where every answer is
  // copied, keeps emplace_back from reallocating and leaving them dangling.
  copies.reserve(answers.size());
  std::vector<const CachedAnswer*> all;
  all.reserve(answers.size());
  for (const CachedAnswer& a : answers) {
    if (Keyed(a)) {
      all.push_back(&a);
    } else {
      all.push_back(&copies.emplace_back(KeyedCopy(a)));
    }
  }
  Impl::Lease connection(*impl_);
  connection->Store(all);
}

std::size_t AnswerCache::DropServers(const std::string& servers) {
  Impl::Lease connection(*impl_);
  return connection->DropServers(servers.empty() ? DefaultServersKey() : servers);
}

CacheStats AnswerCache::Stats() const {
  Impl::Lease connection(*impl_);
  CacheStats stats = detail::ReadStats(connection->db());
  // The size is read after the counts, outside their snapshot, so it can include writes made
  // since.
  stats.file_bytes = detail::FileBytes(impl_->path);
  return stats;
}

std::vector<CachedAnswer> AnswerCache::List(const CacheFilter& filter, std::int64_t now) const {
  Impl::Lease connection(*impl_);
  std::vector<CachedAnswer> taken;
  // Every kept row is read and the filter runs here, not in SQL. The result keeps the rows' order:
  // by answer time, then by address.
  for (detail::KeptRow& row : detail::ReadKeptRows(connection->db())) {
    if (detail::FilterTakes(filter, row.answer, now)) taken.push_back(std::move(row.answer));
  }
  return taken;
}

std::size_t AnswerCache::Prune(const CacheFilter& filter, std::int64_t now) {
  Impl::Lease connection(*impl_);
  std::size_t dropped = 0;
  {
    // Reading and dropping share one transaction, so the rows deleted are the ones the filter
    // judged. The block ends it before Compact, which cannot run inside one.
    detail::SqliteTransaction transaction(connection->db());
    std::vector<detail::KeptRow> rows = detail::ReadKeptRows(connection->db());
    // The rows the filter takes are the ones to delete, so all others leave the list.
    std::erase_if(rows, [&](const detail::KeptRow& row) {
      return !detail::FilterTakes(filter, row.answer, now);
    });
    dropped = detail::DropRows(connection->db(), rows);
    transaction.Commit();
  }
  detail::Compact(connection->db());
  return dropped;
}

std::size_t AnswerCache::Clear() {
  Impl::Lease connection(*impl_);
  // This commits a transaction of its own, so Compact can follow directly.
  const std::size_t dropped = detail::DropEveryAnswer(connection->db());
  detail::Compact(connection->db());
  return dropped;
}

// Answers are found again only under the same text, so a change to its form or to the registry
// order hides rows already in the file. HostIn in the cache care code also reads it back and
// relies on the blank between entries, the "=" after the name and the ":" before the port.
std::string AnswerCache::ServersKey(const Settings& settings) {
  std::string key;
  for (std::size_t i = 0; i < kRegistryCount; ++i) {
    const auto registry = static_cast<Registry>(i);
    const RegistryServer& server = settings.server(registry);
    if (i > 0) key += ' ';
    key.append(RegistryName(registry)).append("=").append(server.host);
    key.append(":").append(std::to_string(server.port));
  }
  // Port 43's keys stay as they were; RDAP may answer with other ranges.
  if (settings.transport != Transport::kWhois) {
    key.append(" transport=").append(TransportName(settings.transport));
    if (!settings.rdap_bootstrap_file.empty()) {
      key.append(" rdap-bootstrap=").append(settings.rdap_bootstrap_file);
    }
  }
  return key;
}

CachedAnswer AnswerCache::FromLookup(Who& who, AutomationBool org_japan, const std::string& address,
                                     const std::string& status, std::int64_t answered_at,
                                     bool with_logs) {
  CachedAnswer a;
  a.address = address;
  a.status = status;
  a.range_start = who.RangeStart();
  a.range_end = who.RangeEnd();
  // An end that does not read as an IPv4 number leaves the numeric field at its default; the text
  // field still has it.
  if (const auto first = detail::Ipv4Number(a.range_start)) a.range_first = *first;
  if (const auto last = detail::Ipv4Number(a.range_end)) a.range_last = *last;
  // The language choice is state of `who`: it is switched for each reading, then set to org_japan,
  // which the caller passes because it is not read back here.
  who.OrgJapan(kTrue);
  a.organization_jp = who.Organization();
  who.OrgJapan(kFalse);
  a.organization_en = who.Organization();
  who.OrgJapan(org_japan);
  a.country_code = who.CountryCode();
  a.country = who.Country();
  a.whois_server = who.WhoisServer();
  a.abuse_email = who.AbuseEmail();
  a.origin_as = who.OriginAS();
  a.as_name = who.ASName();
  a.transport = who.AnsweredOver();
  if (with_logs) a.whois_logs = who.WhoisLogs();
  a.answered_at = answered_at;
  a.servers = ServersKey(who.settings());
  return a;
}

// Wall-clock seconds, since the times are kept in the file and compared by later runs. The clock
// can step back, which PruneIfDue allows for.
std::int64_t AnswerCache::Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace ardelink
