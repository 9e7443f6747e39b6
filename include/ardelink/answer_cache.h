#ifndef ARDELINK_ANSWER_CACHE_H
#define ARDELINK_ANSWER_CACHE_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ardelink/address.h"
#include "ardelink/export.h"
#include "ardelink/who.h"

namespace ardelink {

// One answer as a host read it after a lookup, and when it was given.
struct CachedAnswer {
  // The address asked, as the host passed it; in an answer Find gives, the
  // address whose lookup gave it, which may be another one of the range.
  std::string address;
  std::string status;   // "OK", "NotFound" or another status text
  // The range as the lookup gave it, and as numbers (an address a.b.c.d is
  // a*2^24 + b*2^16 + c*2^8 + d). The numbers mean something only when both
  // texts are dotted addresses (0 for IPv6); Store takes the range from the
  // texts.
  std::string range_start;
  std::string range_end;
  std::uint32_t range_first = 0;
  std::uint32_t range_last = 0;
  std::string organization_jp;  // Organization with OrgJapan on
  std::string organization_en;  // Organization with OrgJapan off
  std::string country_code;
  std::string country;  // the Country text
  std::string whois_server;
  std::string abuse_email;
  std::string origin_as;
  std::string as_name;
  std::string transport = "whois";  // "whois" (port 43) or "rdap"
  std::string whois_logs;
  std::int64_t answered_at = 0;  // seconds since 1970-01-01 00:00 UTC
  // Which registry servers were asked (AnswerCache::ServersKey); empty: the
  // default ones.
  std::string servers;
};

// Which kept answers a listing or a prune takes: those that meet every
// condition given. An empty filter takes every answer.
struct CacheFilter {
  // Answered at least this long before now.
  std::optional<std::chrono::seconds> older_than{};
  // Answered less than this long before now.
  std::optional<std::chrono::seconds> younger_than{};
  // Of one of these status texts ("OK", "NotFound", an error text), or
  // with `failed` of any status other than "OK" and "NotFound" (a failed
  // lookup): one condition, met by any of them.
  std::vector<std::string> statuses{};
  bool failed = false;
  // Given by this server: a host (whois.ripe.net), or a registry name
  // (ripe) meaning that registry's host among the servers asked.
  std::string registry{};
  // For an address of this range: a kept range that shares an address
  // with it, or an exact answer whose address lies in it.
  std::optional<AddressRange> within{};
};

// What a cache file holds.
struct CacheStats {
  std::size_t answers = 0;   // kept answers, ranges and exact ones
  std::size_t networks = 0;  // distinct ranges kept
  std::int64_t file_bytes = 0;  // the file and its write-ahead log
  // answered_at of the oldest and newest answer; 0 with no answer.
  std::int64_t oldest = 0;
  std::int64_t newest = 0;
  // How many answers of each status, and of each registry that gave them
  // (its name, as "ripe"; the server's host where several registries of
  // the servers asked share it; empty: none answered), in the order of
  // their texts.
  std::vector<std::pair<std::string, std::size_t>> by_status;
  std::vector<std::pair<std::string, std::size_t>> by_registry;
};

// Why a cache cannot be used. A host prints what() and goes on without one.
class ARDELINK_API CacheError : public std::runtime_error {
 public:
  enum class Kind {
    kForeign,       // an SQLite file of another program
    kOlderVersion,  // made by an older ardelink
    kNewerVersion,  // made by a newer ardelink
    kDamaged,       // not a database, or a damaged one
    kUnavailable,   // cannot be created, opened, read or written (permissions, disk, locks)
  };
  CacheError(Kind kind, const std::string& what);
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

// The answers of earlier lookups in an SQLite file, shared by every thread
// and process that opens it. An "OK" answer whose ends are addresses of its
// address's family (IPv4 or IPv6) is kept for its range and answers every
// later address inside it, from the smallest kept range that holds it. Other answers are kept for their exact
// address only, and a status other than "OK" for at most kMissMaxAge.
//
// One object may be used from many threads at once: each call runs on a
// connection of its own, so no two threads ever share one. Every member but
// the destructor throws CacheError when the file cannot serve (kDamaged for
// a file damaged while in use).
class ARDELINK_API AnswerCache {
 public:
  static constexpr std::chrono::seconds kDefaultMaxAge{7 * 24 * 3600};
  static constexpr std::chrono::seconds kMissMaxAge{3600};

  // $XDG_CACHE_HOME/ardelink/answers.sqlite, or ~/.cache/ardelink/... when
  // XDG_CACHE_HOME is unset, empty or relative. Throws CacheError
  // (kUnavailable) when no home folder is known.
  static std::string DefaultPath();

  // A file that opens drops the answers older than this many times the
  // maximum age of its opener, at most once a day.
  static constexpr int kKeptAges = 10;
  static constexpr std::chrono::seconds kSelfPruneEvery{24 * 3600};

  // Opens the file, creating it (mode 0600) and missing folders above it
  // (mode 0700) when absent. `max_age` is the longest age the opener reuses
  // answers for: answers kKeptAges times older are dropped on opening, when
  // the file was last pruned so at least kSelfPruneEvery ago (never for a
  // max_age of 0).
  explicit AnswerCache(const std::string& path, std::chrono::seconds max_age = kDefaultMaxAge);
  ~AnswerCache();
  AnswerCache(const AnswerCache&) = delete;
  AnswerCache& operator=(const AnswerCache&) = delete;

  const std::string& path() const;

  // The kept answer for the address, when one is younger than max_age (a
  // status other than "OK": younger than kMissMaxAge too). Of a kept range
  // and an exact answer, the later one. Only answers of the same servers
  // (ServersKey) count; without `servers`, those of the default servers.
  // The address is read as Address::Parse reads it ("010.0.0.1" finds what
  // 10.0.0.1 kept). A kept answer given before 1970 or more than a day after
  // `now`, or holding a value longer than any that is kept, answers
  // nothing.
  std::optional<CachedAnswer> Find(const std::string& address, std::chrono::seconds max_age,
                                   std::int64_t now = Now()) const;
  std::optional<CachedAnswer> Find(const std::string& address, const std::string& servers,
                                   std::chrono::seconds max_age, std::int64_t now = Now()) const;

  // Drops every answer kept for `servers` (ServersKey; empty: the default
  // servers), ranges and exact ones alike, in one transaction. Gives how
  // many were dropped.
  std::size_t DropServers(const std::string& servers);

  // What the file holds.
  CacheStats Stats() const;

  // The kept answers the filter takes, oldest first, without their
  // transcripts (whois_logs empty).
  std::vector<CachedAnswer> List(const CacheFilter& filter, std::int64_t now = Now()) const;

  // Drops the kept answers the filter takes, then gives the file's free
  // pages back to the file system. Gives how many were dropped.
  std::size_t Prune(const CacheFilter& filter, std::int64_t now = Now());

  // Drops every kept answer and makes the file small again.
  std::size_t Clear();

  // Names the registry servers of `settings` (names, hosts and ports), so
  // that an answer serves only lookups that ask the same ones; with a
  // transport other than port 43's alone, that transport and the bootstrap
  // file too.
  static std::string ServersKey(const Settings& settings);

  // Keeps the answers in one transaction, each replacing what was kept for
  // its range or address among the answers of its servers. An "OK" range also drops the smaller kept ranges
  // that hold its address: the registry's newer answer overrules them.
  void Store(const CachedAnswer& answer);
  void Store(const std::vector<CachedAnswer>& answers);

  // What the host reads from `who` after the lookup of `address` ended
  // with `status`. Reads Organization with OrgJapan on and with it off, and
  // leaves OrgJapan at `org_japan`, the host's own setting. Call it on the
  // thread of `who`, before that thread's next lookup. Without
  // `with_logs` the transcript is left empty, not read.
  static CachedAnswer FromLookup(Who& who, AutomationBool org_japan, const std::string& address,
                                 const std::string& status, std::int64_t answered_at = Now(),
                                 bool with_logs = true);

  // The time of day as answered_at counts it.
  static std::int64_t Now();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ardelink

#endif
