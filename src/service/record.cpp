/*
 * Answers what callers ask about a finished lookup record: its status wording, range and prefix
 * text, address family, whether it may be cached and how much memory it takes. The functions
 * change no record and share no state. HoldsAnswer is the gate for showing a range or a prefix,
 * and RangeText passes through it by way of ShowsRange. Keepable ends in WithinRegistryBlock, so
 * an answer with too wide a range is not stored and reused for every address inside it.
 */
#include "ardelink/record.h"

#include <cstdint>

#include "ardelink/address.h"
#include "ardelink/as_number.h"
#include "ardelink/lookups.h"

namespace ardelink {

std::string_view StatusText(const Record& record) {
  switch (record.status) {
    case LookupStatus::kOk: return "OK";
    case LookupStatus::kNotFound: return "NotFound";
    case LookupStatus::kUnreachable: return "Unreachable";
    case LookupStatus::kInvalidAddress: return "Invalid Address";
    case LookupStatus::kSpecialPurpose: return "Special-Purpose";
    case LookupStatus::kRefused: return "Refused";
    // These two have no fixed word; the record carries its own text for them.
    case LookupStatus::kError:
    case LookupStatus::kFailed: break;
  }
  return record.status_text;
}

// Texts other than these three become kError. RecordOf then keeps the text in status_text, so
// StatusText gives it back unchanged after a trip through the cache.
LookupStatus StatusOfLookupText(std::string_view returned) {
  if (returned == "OK") return LookupStatus::kOk;
  if (returned == "NotFound") return LookupStatus::kNotFound;
  if (returned == "Refused") return LookupStatus::kRefused;
  return LookupStatus::kError;
}

bool HoldsAnswer(const Record& record) {
  return record.status == LookupStatus::kOk || record.status == LookupStatus::kError ||
         record.status == LookupStatus::kSpecialPurpose;
}

const std::string& ShownOrganization(const Record& record, bool english) {
  return english ? record.organization_en : record.organization_jp;
}

std::string SkippedText(const Record& record) {
  std::string text;
  for (const std::string& server : record.skipped) {
    if (!text.empty()) text += ',';
    text += server;
  }
  return text;
}

bool IsAsRecord(const Record& record) {
  return AsNumber::Parse(record.query).has_value();
}

// An AS answer without a range would show a bare separator, so it shows none.
bool ShowsRange(const Record& record) {
  if (!HoldsAnswer(record)) return false;
  return !(IsAsRecord(record) && record.range_start.empty() && record.range_end.empty());
}

std::string RangeText(const Record& record) {
  if (!ShowsRange(record)) return std::string();
  return record.range_start + " \uFF5E " + record.range_end;
}

namespace {

// The bytes from `from` on as one number.
std::uint64_t Word(const Address::Bytes& bytes, std::size_t from) {
  // The first byte ends up highest, so words compare and subtract like the addresses. Eight bytes
  // are read from `from`.
  std::uint64_t word = 0;
  for (std::size_t i = from; i < from + 8; ++i) word = (word << 8) | bytes[i];
  return word;
}

}  // namespace

bool WithinRegistryBlock(std::string_view range_start, std::string_view range_end) {
  const auto range = AddressRange::Parse(range_start, range_end);
  if (!range) return true;  // not a range of addresses: kept for its address only
  const Address::Bytes& first = range->first.bytes();
  const Address::Bytes& last = range->last.bytes();
  const std::uint64_t low_first = Word(first, 8);
  const std::uint64_t low_last = Word(last, 8);
  // Carries the subtraction across the halves: if the low half goes from all ones to 0 while the
  // high half grows by 1, the high difference is 1 - 1 = 0.
  const std::uint64_t borrow = low_last < low_first ? 1 : 0;
  // last - first, whose high half decides for IPv6.
  const std::uint64_t high = Word(last, 0) - Word(first, 0) - borrow;
  // A range of 256 addresses differs by 255, which a shift by 8 or more brings to 0.
  if (range->first.is_ipv4()) return ((low_last - low_first) >> kWidestIpv4BlockBits) == 0;
  // Bit 0 of the high half is bit 64 of the address, hence the 64 taken off.
  return (high >> (kWidestIpv6BlockBits - 64)) == 0;
}

std::string PrefixText(const Record& record) {
  if (!HoldsAnswer(record)) return std::string();
  const auto range = AddressRange::Parse(record.range_start, record.range_end);
  return range ? range->PrefixText() : std::string();
}

// A record made for a failed lookup has no query, so the given text is parsed instead. Returns 0
// when the text used is no address.
int AddressFamilyNumber(const Record& record) {
  const auto address = record.query.empty() ? AddressOfText(record.address)
                                            : Address::Parse(record.query);
  if (!address) return 0;
  return address->is_ipv4() ? 4 : 6;
}

bool Keepable(const Record& record) {
  switch (record.status) {
    case LookupStatus::kOk:
    case LookupStatus::kNotFound:
    case LookupStatus::kError: break;
    case LookupStatus::kUnreachable:
    case LookupStatus::kInvalidAddress:
    case LookupStatus::kFailed:
    case LookupStatus::kSpecialPurpose: return false;
    case LookupStatus::kRefused: return false;
  }
  for (const std::string* text :
       {&record.address, &record.query, &record.status_text, &record.organization_jp,
        &record.organization_en, &record.range_start, &record.range_end, &record.country_code,
        &record.country, &record.whois_server, &record.abuse_email, &record.origin_as,
        &record.as_name}) {
    if (text->size() > kLongestKeptText) return false;
  }
  // A failure or a skipped registry may have degraded the answer, so it is not kept and a later
  // lookup asks again.
  return record.first_failure.empty() && record.skipped.empty() && !record.logs_cut &&
         record.whois_logs.size() <= kLongestKeptTranscript &&
         WithinRegistryBlock(record.range_start, record.range_end);
}

// Weighs a record for the reuse store. Capacity counts rather than size, since an emptied string
// can still hold its memory.
std::size_t RecordBytes(const Record& r) {
  std::size_t bytes = sizeof r;
  for (const std::string* text :
       {&r.address, &r.query, &r.status_text, &r.organization_jp, &r.organization_en,
        &r.range_start, &r.range_end, &r.country_code, &r.country, &r.whois_server,
        &r.abuse_email, &r.origin_as, &r.as_name, &r.transport, &r.whois_logs, &r.trace_error, &r.first_failure, &r.first_failure_host}) {
    bytes += text->capacity();
  }
  for (const std::string& server : r.skipped) bytes += sizeof server + server.capacity();
  return bytes;
}

}  // namespace ardelink
