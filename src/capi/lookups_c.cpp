// The C interface over the lookup service. As in the rest of the C
// interface, no exception leaves an entry point: each becomes the
// documented NULL or -1.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "ardelink/ardelink.h"
#include "ardelink/lookups.h"
#include "ardelink/record.h"
#include "capi/handles.h"

// Holds the service by value, so deleting the handle ends the service too.
struct ardelink_lookups {
  explicit ardelink_lookups(ardelink::LookupConfig config) : lookups(std::move(config)) {}
  ardelink::Lookups lookups;
};

namespace {

using ardelink::LookupStatus;
using ardelink::Record;
using ardelink::capi::CopyOut;

// Statuses cross the C boundary by a plain cast, outwards in CopyOut and back in RangeOf. These
// checks make a renumbered enum stop the build, where it would otherwise give callers a wrong
// status.
static_assert(ARDELINK_STATUS_OK == static_cast<int>(LookupStatus::kOk));
static_assert(ARDELINK_STATUS_NOT_FOUND == static_cast<int>(LookupStatus::kNotFound));
static_assert(ARDELINK_STATUS_UNREACHABLE == static_cast<int>(LookupStatus::kUnreachable));
static_assert(ARDELINK_STATUS_INVALID_ADDRESS == static_cast<int>(LookupStatus::kInvalidAddress));
static_assert(ARDELINK_STATUS_ERROR == static_cast<int>(LookupStatus::kError));
static_assert(ARDELINK_STATUS_FAILED == static_cast<int>(LookupStatus::kFailed));
static_assert(ARDELINK_STATUS_SPECIAL_PURPOSE ==
              static_cast<int>(LookupStatus::kSpecialPurpose));
static_assert(ARDELINK_STATUS_REFUSED == static_cast<int>(LookupStatus::kRefused));
// The C header repeats this limit and the default age below as constants of its own, so they must
// change together with the C++ ones.
static_assert(ARDELINK_MOST_PER_SERVER == ardelink::kMostPerServer);
static_assert(ARDELINK_DEFAULT_MAX_AGE_SECONDS == ardelink::AnswerCache::kDefaultMaxAge.count());

// Frees the texts along with the struct, so a record abandoned halfway through CopyOut leaves
// nothing behind.
struct RecordDeleter {
  void operator()(ardelink_record* r) const { ardelink_record_free(r); }
};
using RecordCopy = std::unique_ptr<ardelink_record, RecordDeleter>;

ardelink_bool BoolOf(bool value) { return value ? ARDELINK_TRUE : ARDELINK_FALSE; }

// Throws std::bad_alloc when memory runs out.
RecordCopy CopyOut(const Record& from) {
  // Zeroed memory matters: text pointers not yet filled are NULL, which std::free ignores when a
  // failure below releases the record early.
  RecordCopy to(static_cast<ardelink_record*>(std::calloc(1, sizeof(ardelink_record))));
  if (!to) throw std::bad_alloc();
  // This text and the skipped one are computed, not fields of the record. They need names because
  // the table below keeps their addresses, and a temporary would be gone before the loop.
  const std::string status_text(ardelink::StatusText(from));
  const std::string skipped = ardelink::SkippedText(from);
  // Pairs each C field with its source. A text added here must also join the list in
  // ardelink_record_free, or it leaks.
  const std::pair<char**, const std::string*> texts[] = {
      {&to->address, &from.address},
      {&to->query, &from.query},
      {&to->status_text, &status_text},
      {&to->organization_jp, &from.organization_jp},
      {&to->organization_en, &from.organization_en},
      {&to->range_start, &from.range_start},
      {&to->range_end, &from.range_end},
      {&to->country_code, &from.country_code},
      {&to->country, &from.country},
      {&to->whois_server, &from.whois_server},
      {&to->whois_logs, &from.whois_logs},
      {&to->trace_error, &from.trace_error},
      {&to->first_failure, &from.first_failure},
      {&to->skipped, &skipped},
      {&to->abuse_email, &from.abuse_email},
      {&to->origin_as, &from.origin_as},
      {&to->as_name, &from.as_name},
      {&to->transport, &from.transport},
  };
  for (const auto& [field, text] : texts) {
    *field = CopyOut(*text);
    // Unwinding destroys the half-filled record. A record that is returned therefore has every
    // text set, an absent one being "" and not NULL.
    if (*field == nullptr) throw std::bad_alloc();
  }
  to->status = static_cast<ardelink_status>(from.status);
  // The logs may hold NUL bytes, so their length is given apart from the text.
  to->whois_logs_length = from.whois_logs.size();
  to->cached = BoolOf(from.cached);
  to->answered_at = from.answered_at;
  to->exchanges_made = from.exchanges_made;
  to->exchanges_answered = from.exchanges_answered;
  to->logs_cut = BoolOf(from.logs_cut);
  return to;
}

std::string TextOrEmpty(const char* text) { return text == nullptr ? std::string() : text; }

// Puts the record for addresses[i] in records[i]. When it throws, the records made so far stay in
// the array, and the caller must free them.
void LookUpAll(ardelink::Lookups& lookups, const char* const* addresses, size_t count,
               unsigned jobs, ardelink_record** records) {
  // One job or one address gains nothing from a batch, so the lookups run one after another on
  // this thread.
  if (jobs <= 1 || count <= 1) {
    for (size_t i = 0; i < count; ++i) {
      records[i] = CopyOut(lookups.LookUp(TextOrEmpty(addresses[i]))).release();
    }
    return;
  }
  // No more jobs than addresses: 8 jobs for 3 addresses become 3.
  ardelink::LookupBatch batch(lookups, static_cast<unsigned>(std::min<size_t>(jobs, count)));
  size_t submitted = 0;
  size_t taken = 0;
  // Each pass submits while there is room and then takes at most one record. Records are stored by
  // position, so this relies on Next giving them in the order of submission.
  while (taken < count) {
    // Submitted on this thread, taken on this thread: never wait for room.
    while (submitted < count && batch.HasRoom()) batch.Submit(TextOrEmpty(addresses[submitted++]));
    // Reached again on each pass after the last address went in, so EndInput has to bear repeated
    // calls.
    if (submitted == count) batch.EndInput();
    // An empty result within the second is no failure: taken stays as it is and the loop goes
    // round again.
    if (auto record = batch.Next(std::chrono::seconds(1))) {
      records[taken++] = CopyOut(*record).release();
    }
  }
}

}  // namespace

extern "C" {

// NULL options mean the default settings and a NULL cache means none is set. A negative age or
// refused options give NULL, as an exception does.
ARDELINK_API ardelink_lookups* ardelink_lookups_create(const ardelink_options* options,
                                                       ardelink_cache* cache,
                                                       int64_t max_age_seconds,
                                                       uint32_t per_server,
                                                       ardelink_bool with_logs) {
  try {
    if (max_age_seconds < 0) return nullptr;
    ardelink::LookupConfig config;
    if (options != nullptr) {
      auto settings = ardelink::capi::SettingsOf(*options);
      if (!settings) return nullptr;
      config.settings = std::move(*settings);
      // Read only after SettingsOf has accepted the struct, since this call does not check the
      // size itself.
      config.asn = ardelink::capi::TakesBareAsNumbers(*options);
    }
    // Copies the shared pointer, so the caller may destroy the cache handle while this service
    // still uses the cache.
    if (cache != nullptr) config.cache = cache->cache;
    config.max_age = std::chrono::seconds(max_age_seconds);
    config.per_server = per_server;
    config.view.with_logs = with_logs != 0;
    return new ardelink_lookups(std::move(config));
  } catch (...) {
    return nullptr;
  }
}

ARDELINK_API void ardelink_lookups_destroy(ardelink_lookups* lookups) { delete lookups; }

ARDELINK_API void ardelink_lookups_set_ask_special(ardelink_lookups* lookups, ardelink_bool ask) {
  if (lookups != nullptr) lookups->lookups.SetAskSpecial(ask != 0);
}

// A lookup that fails still gives a record, with the reason in its status; NULL is left for a NULL
// handle or an exception. release() passes ownership to the caller, who ends it with
// ardelink_record_free.
ARDELINK_API ardelink_record* ardelink_lookups_lookup(ardelink_lookups* lookups,
                                                      const char* address) {
  if (lookups == nullptr) return nullptr;
  try {
    return CopyOut(lookups->lookups.LookUp(TextOrEmpty(address))).release();
  } catch (...) {
    return nullptr;
  }
}

// Returns 0 once each address has its record, whatever the statuses say. On -1 no record is handed
// over, not even those already finished.
ARDELINK_API int ardelink_lookups_lookup_many(ardelink_lookups* lookups,
                                              const char* const* addresses, size_t count,
                                              uint32_t jobs, ardelink_record** records) {
  // Done before the arguments are checked, so a refused call also leaves NULLs. The cleanup below
  // depends on it too: slots never reached must not hold stray pointers.
  if (records != nullptr) std::fill(records, records + count, nullptr);
  // With a count of 0 both arrays may be NULL, and the call succeeds without a lookup.
  if (lookups == nullptr || (count != 0 && (addresses == nullptr || records == nullptr))) {
    return -1;
  }
  try {
    LookUpAll(lookups->lookups, addresses, count, jobs, records);
    return 0;
  } catch (...) {
    // Some slots may be filled and others still NULL; ardelink_record_free takes both.
    for (size_t i = 0; i < count; ++i) {
      ardelink_record_free(records[i]);
      records[i] = nullptr;
    }
    return -1;
  }
}

// NULL mostly means that there is no warning, but a NULL handle or a failed copy looks the same.
ARDELINK_API char* ardelink_lookups_take_warning(ardelink_lookups* lookups) {
  if (lookups == nullptr) return nullptr;
  try {
    const auto warning = lookups->lookups.TakeWarning();
    return warning ? CopyOut(*warning) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

}  // extern "C"

namespace {

// What the record's own texts tell of its address and range.
Record RangeOf(const ardelink_record& from) {
  // Only the fields set here are carried over and the rest keep their defaults. If PrefixText or
  // AddressFamilyNumber comes to need another one, it must be added here.
  Record record;
  record.address = TextOrEmpty(from.address);
  record.query = TextOrEmpty(from.query);
  record.status = static_cast<LookupStatus>(from.status);
  record.status_text = TextOrEmpty(from.status_text);
  record.range_start = TextOrEmpty(from.range_start);
  record.range_end = TextOrEmpty(from.range_end);
  return record;
}

}  // namespace

extern "C" {

// Builds a new string that the caller releases with ardelink_free_string, unlike the accessors
// below.
ARDELINK_API char* ardelink_record_prefix(const ardelink_record* record) {
  if (record == nullptr) return nullptr;
  try {
    return CopyOut(ardelink::PrefixText(RangeOf(*record)));
  } catch (...) {
    return nullptr;
  }
}

// Gives 0 for a NULL record and when rebuilding the record throws.
ARDELINK_API int ardelink_record_family(const ardelink_record* record) {
  if (record == nullptr) return 0;
  try {
    return ardelink::AddressFamilyNumber(RangeOf(*record));
  } catch (...) {
    return 0;
  }
}

// Lends the record's own pointer, as the three accessors after it do: it is valid until
// ardelink_record_free and must not be freed by itself.
ARDELINK_API const char* ardelink_record_abuse_email(const ardelink_record* record) {
  return record == nullptr ? nullptr : record->abuse_email;
}

ARDELINK_API const char* ardelink_record_origin_as(const ardelink_record* record) {
  return record == nullptr ? nullptr : record->origin_as;
}

ARDELINK_API const char* ardelink_record_as_name(const ardelink_record* record) {
  return record == nullptr ? nullptr : record->as_name;
}

ARDELINK_API const char* ardelink_record_transport(const ardelink_record* record) {
  return record == nullptr ? nullptr : record->transport;
}

// Takes partly filled records as well, since std::free ignores NULL. The list must match the texts
// that CopyOut allocates.
ARDELINK_API void ardelink_record_free(ardelink_record* record) {
  if (record == nullptr) return;
  for (char* text : {record->address, record->query, record->status_text,
                     record->organization_jp, record->organization_en, record->range_start,
                     record->range_end, record->country_code, record->country,
                     record->whois_server, record->whois_logs, record->trace_error,
                     record->first_failure, record->skipped, record->abuse_email,
                     record->origin_as, record->as_name, record->transport}) {
    std::free(text);
  }
  std::free(record);
}

}  // extern "C"
