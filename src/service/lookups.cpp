#include "ardelink/lookups.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "ardelink/address.h"
#include "ardelink/exchange_limit.h"
#include "ardelink/special_purpose.h"
#include "ardelink/refusal_memory.h"
#include "ardelink/who.h"
#include "service/block_gate.h"
#include "service/once_per_key.h"

namespace ardelink {
namespace {

// The memory of the finished records kept for reuse within a run; older
// ones are dropped, and an address asked again after that is found in the
// cache.
constexpr std::size_t kReusedBytes = 32 << 20;

// The transcript is kept with a line feed after each entry, which no entry
// holds (reply lines are cut at line feeds), and shown with the run's feed.
constexpr std::string_view kKeptFeed = "\n";

std::string WithFeed(std::string logs, const std::string& feed) {
  if (feed == kKeptFeed) return logs;
  std::string shown;
  shown.reserve(logs.size());
  std::size_t from = 0;
  for (std::size_t at = logs.find('\n'); at != std::string::npos; at = logs.find('\n', from)) {
    shown.append(logs, from, at - from).append(feed);
    from = at + 1;
  }
  shown.append(logs, from, std::string::npos);
  return shown;
}

// Answered from the compiled table: no registry is asked, nothing is kept.
Record SpecialPurposeRecord(const std::string& query, const SpecialPurpose& special) {
  Record record;
  record.query = query;
  record.status = LookupStatus::kSpecialPurpose;
  record.organization_jp = std::string(special.name);
  record.organization_en = std::string(special.name);
  record.range_start = special.block.first.ToString();
  record.range_end = special.block.last.ToString();
  record.answered_at = AnswerCache::Now();
  return record;
}

// A special-purpose AS number is answered like a special-purpose address:
// the block's name and its ends.
Record SpecialPurposeAsRecord(const std::string& query, const SpecialPurposeAs& special) {
  Record record;
  record.query = query;
  record.status = LookupStatus::kSpecialPurpose;
  record.organization_jp = std::string(special.name);
  record.organization_en = std::string(special.name);
  record.range_start = special.first.ToString();
  record.range_end = special.last.ToString();
  record.answered_at = AnswerCache::Now();
  return record;
}

Record InvalidAddress(std::string_view address) {
  Record record;
  record.address = std::string(address);
  record.status = LookupStatus::kInvalidAddress;
  record.answered_at = AnswerCache::Now();
  return record;
}

// Every host shows a value without the space around it; the transcript
// is what was sent and stays as it is.
void TrimValues(Record& record) {
  for (std::string* field : {&record.status_text, &record.organization_jp,
                             &record.organization_en, &record.range_start, &record.range_end,
                             &record.country_code, &record.country, &record.whois_server,
                             &record.abuse_email, &record.origin_as, &record.as_name}) {
    const std::string_view trimmed = TrimmedText(*field);
    if (trimmed.size() == field->size()) continue;
    *field = std::string(trimmed);
  }
}

// What no registry answered with is no answer: a NotFound that reached no
// registry is Unreachable, and neither shows what refused replies left.
void Present(Record& record) {
  if (record.status == LookupStatus::kNotFound && record.exchanges_answered == 0 &&
      !record.cached) {
    record.status = LookupStatus::kUnreachable;
  }
  TrimValues(record);
  if (HoldsAnswer(record)) return;
  for (std::string* field : {&record.organization_jp, &record.organization_en,
                             &record.range_start, &record.range_end, &record.country_code,
                             &record.country, &record.whois_server, &record.abuse_email,
                             &record.origin_as, &record.as_name}) {
    field->clear();
  }
}

Record RecordOf(CachedAnswer answer) {
  Record record;
  record.status = StatusOfLookupText(answer.status);
  if (record.status == LookupStatus::kError) record.status_text = std::move(answer.status);
  record.organization_jp = std::move(answer.organization_jp);
  record.organization_en = std::move(answer.organization_en);
  record.range_start = std::move(answer.range_start);
  record.range_end = std::move(answer.range_end);
  record.country_code = std::move(answer.country_code);
  record.country = std::move(answer.country);
  record.whois_server = std::move(answer.whois_server);
  record.abuse_email = std::move(answer.abuse_email);
  record.origin_as = std::move(answer.origin_as);
  record.as_name = std::move(answer.as_name);
  if (!answer.transport.empty()) record.transport = std::move(answer.transport);
  record.whois_logs = std::move(answer.whois_logs);
  record.answered_at = answer.answered_at;
  return record;
}

CachedAnswer AnswerOf(const Record& record, const std::string& servers) {
  CachedAnswer answer;
  answer.address = record.query;
  answer.status = std::string(StatusText(record));
  answer.range_start = record.range_start;
  answer.range_end = record.range_end;
  answer.organization_jp = record.organization_jp;
  answer.organization_en = record.organization_en;
  answer.country_code = record.country_code;
  answer.country = record.country;
  answer.whois_server = record.whois_server;
  answer.abuse_email = record.abuse_email;
  answer.origin_as = record.origin_as;
  answer.as_name = record.as_name;
  answer.transport = record.transport;
  answer.whois_logs = record.whois_logs;
  answer.answered_at = record.answered_at;
  answer.servers = servers;
  return answer;
}

}  // namespace

std::optional<Address> AddressOfText(std::string_view text) {
  if (text.size() > kLongestAddressText) return std::nullopt;
  const std::string_view address = TrimmedText(text);
  if (address.empty()) return std::nullopt;
  return Address::Parse(address);
}

std::optional<AsNumber> AsNumberOfText(std::string_view text, AsNumber::Bare bare) {
  if (text.size() > kLongestAddressText) return std::nullopt;
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  return AsNumber::Parse(text.substr(first, text.find_last_not_of(" \t") - first + 1), bare);
}

struct Lookups::Impl {
  explicit Impl(LookupConfig given) : config(std::move(given)) {
    if (!config.settings.exchange_limiter && config.per_server > 0) {
      config.settings.exchange_limiter =
          std::make_shared<ExchangeLimiter>(std::min(config.per_server, kMostPerServer));
    }
    // Every lookup of the service knows which registries refused lately.
    if (!config.settings.refusal_memory) {
      config.settings.refusal_memory = std::make_shared<RefusalMemory>();
    }
    servers = AnswerCache::ServersKey(config.settings);
    serving = config.cache != nullptr;
    ask_special = config.settings.ask_special;
    bare_as = config.asn ? AsNumber::Bare::kTaken : AsNumber::Bare::kNotTaken;
  }

  LookupConfig config;
  std::string servers;
  std::atomic<bool> serving{false};
  std::atomic<bool> ask_special{false};
  AsNumber::Bare bare_as = AsNumber::Bare::kNotTaken;

  // What a lookup's transcript is for, which sets its bound.
  enum class Logs { kUnread, kKept, kShown };
  std::mutex idle_mutex;
  std::vector<std::unique_ptr<Who>> idle[3];  // lookup objects between lookups, by Logs

  std::mutex kept_mutex;
  std::set<std::pair<std::string, std::string>> kept_ranges;  // with refresh: kept this run
  detail::OncePerKey<Record> once{kReusedBytes, RecordBytes};
  detail::BlockGate gate;

  std::mutex warning_mutex;
  std::optional<std::string> warning;
  bool warned = false;

  AnswerCache* cache() const { return serving ? config.cache.get() : nullptr; }

  Logs LogsFor(const LookupView& view) const {
    if (view.with_logs) return Logs::kShown;
    return cache() != nullptr ? Logs::kKept : Logs::kUnread;
  }

  void GiveUp(const CacheError& error) {
    serving = false;
    const std::lock_guard lock(warning_mutex);
    if (warned) return;
    warned = true;
    warning = std::string("answer cache given up, the run goes on without it: ") + error.what();
  }

  std::unique_ptr<Who> TakeWho(Logs logs) {
    std::vector<std::unique_ptr<Who>>& pool = idle[static_cast<int>(logs)];
    {
      const std::lock_guard lock(idle_mutex);
      if (!pool.empty()) {
        std::unique_ptr<Who> who = std::move(pool.back());
        pool.pop_back();
        return who;
      }
    }
    Settings settings = config.settings;
    // A transcript nobody reads costs nothing, and one read only to be kept
    // is not held beyond what the cache keeps.
    if (logs == Logs::kUnread) settings.transcript_size_limit = 0;
    if (logs == Logs::kKept) {
      settings.transcript_size_limit =
          std::min(settings.transcript_size_limit, kLongestKeptTranscript);
    }
    auto who = std::make_unique<Who>(std::move(settings));
    who->FeedChar(std::string(kKeptFeed));
    who->AllLog(config.all_log ? kTrue : kFalse);
    who->FileLog(config.trace ? kTrue : kFalse);
    who->LogAppend(config.append ? kTrue : kFalse);
    return who;
  }

  void GiveBack(std::unique_ptr<Who> who, Logs logs) {
    const std::lock_guard lock(idle_mutex);
    idle[static_cast<int>(logs)].push_back(std::move(who));
  }

  std::optional<Record> FromCache(const std::string& query, const LookupView& view) {
    AnswerCache* const kept = cache();
    if (kept == nullptr || (config.refresh && NothingKeptInThisRun())) return std::nullopt;
    try {
      auto hit = kept->Find(query, servers, config.max_age);
      if (!hit || (config.refresh && !KeptInThisRun(*hit))) return std::nullopt;
      Record record = RecordOf(std::move(*hit));
      record.cached = true;
      if (view.with_logs) {
        record.whois_logs = WithFeed(std::move(record.whois_logs), config.feed);
      } else {
        std::string().swap(record.whois_logs);
      }
      Present(record);
      return record;
    } catch (const CacheError& e) {
      GiveUp(e);
      return std::nullopt;
    }
  }

  bool NothingKeptInThisRun() {
    const std::lock_guard lock(kept_mutex);
    return kept_ranges.empty();
  }

  // With refresh only the ranges this run asked about are reused: answers
  // of earlier runs may be of the same second, so times cannot tell.
  bool KeptInThisRun(const CachedAnswer& answer) {
    const std::lock_guard lock(kept_mutex);
    return kept_ranges.count(KeptKey(answer.address, answer.range_start, answer.range_end)) != 0;
  }

  // An AS answer has no range: its AS stands for it.
  static std::pair<std::string, std::string> KeptKey(const std::string& query,
                                                     const std::string& start,
                                                     const std::string& end) {
    if (start.empty() && end.empty()) return {query, std::string()};
    return {start, end};
  }

  // True when an answer's range was kept.
  bool Keep(const Record& record) {
    AnswerCache* const kept = cache();
    if (kept == nullptr || !Keepable(record)) return false;
    try {
      kept->Store(AnswerOf(record, servers));
    } catch (const CacheError& e) {
      GiveUp(e);
      return false;
    }
    if (record.status != LookupStatus::kOk) return false;
    if (config.refresh) {
      const std::lock_guard lock(kept_mutex);
      kept_ranges.insert(KeptKey(record.query, record.range_start, record.range_end));
    }
    return true;
  }

  Record AskRegistries(const std::string& query, const LookupView& view, bool as) {
    const Logs logs = LogsFor(view);
    std::unique_ptr<Who> who = TakeWho(logs);
    const std::string returned = as ? who->GetASInfo(query) : who->GetIPInfo(query);
    const bool logs_cut = who->WhoisLogsCut();
    // A cut transcript is kept nowhere and shown only when asked for.
    const bool reads_logs = logs == Logs::kShown || (logs == Logs::kKept && !logs_cut);
    Record record = RecordOf(
        AnswerCache::FromLookup(*who, kTrue, query, returned, AnswerCache::Now(), reads_logs));
    record.query = query;
    record.logs_cut = logs_cut;
    record.trace_error = who->TraceError();
    record.exchanges_made = who->ExchangesMade();
    record.exchanges_answered = who->ExchangesAnswered();
    record.first_failure = who->FirstFailure();
    // Only an answer is degraded by the registries before it going unheard.
    if (record.status == LookupStatus::kOk) record.skipped = who->Skipped();
    record.first_failure_host = who->FirstFailureHost();
    GiveBack(std::move(who), logs);
    Present(record);
    return record;
  }

  // An AS (no address) passes no block gate.
  Record Make(const Address* address, const std::string& query, const LookupView& view) {
    const std::uint64_t departures = cache() != nullptr ? gate.Departures() : 0;
    if (auto hit = FromCache(query, view)) return std::move(*hit);
    // Another lookup may be asking about an address of the same network:
    // wait for it, then its answer is kept.
    std::optional<detail::BlockGate::Pass> pass;
    if (cache() != nullptr && address != nullptr) {
      bool others = false;
      pass.emplace(gate.Enter(*address, departures, &others));
      if (others) {
        if (auto hit = FromCache(query, view)) return std::move(*hit);
      }
    }
    Record asked = AskRegistries(query, view, address == nullptr);
    if (!Keep(asked) && pass) pass->KeptNoRange();
    if (view.with_logs) {
      asked.whois_logs = WithFeed(std::move(asked.whois_logs), config.feed);
    } else {
      // Given back, not just emptied: the record may be kept for reuse.
      std::string().swap(asked.whois_logs);
    }
    return asked;
  }

  // Records shown differently are different records; reused within a run
  // unless the cache alone keeps answers.
  Record Reused(const std::string& query, const LookupView& view, const Address* address) {
    if (config.reuse == LookupConfig::Reuse::kCacheOnly) return Make(address, query, view);
    const std::string shown =
        std::string(view.english ? "e" : "-") + (view.with_logs ? "l" : "-") + query;
    return once.Get(shown, [&] { return Make(address, query, view); });
  }

  Record LookUpAs(AsNumber as, std::string_view given, const LookupView& view) {
    const std::string query = as.ToString();
    Record record;
    const auto special = ask_special ? std::nullopt : SpecialPurposeAsBlock(as);
    record = special ? SpecialPurposeAsRecord(query, *special) : Reused(query, view, nullptr);
    record.address = std::string(given);
    return record;
  }

  Record LookUp(std::string_view address, const LookupView& view) {
    if (const auto as = AsNumberOfText(address, bare_as)) return LookUpAs(*as, address, view);
    const auto parsed = AddressOfText(address);
    // Nothing but an address is sent anywhere or kept.
    if (!parsed) return InvalidAddress(address);
    const std::string query = parsed->ToString();
    // No registry holds these, and asking would tell the world about the
    // caller's internal addressing.
    if (!ask_special) {
      if (const auto special = SpecialPurposeBlock(*parsed)) {
        Record record = SpecialPurposeRecord(query, *special);
        record.address = std::string(address);
        return record;
      }
    }
    Record record = Reused(query, view, &*parsed);
    record.address = std::string(address);
    return record;
  }
};

Lookups::Lookups(LookupConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

Lookups::~Lookups() = default;

Record Lookups::LookUp(std::string_view address) { return LookUp(address, impl_->config.view); }

Record Lookups::LookUp(std::string_view address, const LookupView& view) {
  try {
    return impl_->LookUp(address, view);
  } catch (const std::exception& e) {
    Record record;
    try {
      record.address = std::string(address);
      record.status_text = std::string("ardelink: ") + e.what();
    } catch (...) {
    }
    record.status = LookupStatus::kFailed;
    record.answered_at = AnswerCache::Now();
    return record;
  }
}

std::optional<std::string> Lookups::TakeWarning() {
  const std::lock_guard lock(impl_->warning_mutex);
  return std::exchange(impl_->warning, std::nullopt);
}

const LookupConfig& Lookups::config() const { return impl_->config; }

void Lookups::SetAskSpecial(bool ask) { impl_->ask_special = ask; }

}  // namespace ardelink
