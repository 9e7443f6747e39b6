#include "ardelink/record.h"

#include "ardelink/address.h"
#include "ardelink/lookups.h"

namespace ardelink {

std::string_view StatusText(const Record& record) {
  switch (record.status) {
    case LookupStatus::kOk: return "OK";
    case LookupStatus::kNotFound: return "NotFound";
    case LookupStatus::kUnreachable: return "Unreachable";
    case LookupStatus::kInvalidAddress: return "Invalid Address";
    case LookupStatus::kError:
    case LookupStatus::kFailed: break;
  }
  return record.status_text;
}

LookupStatus StatusOfLookupText(std::string_view returned) {
  if (returned == "OK") return LookupStatus::kOk;
  if (returned == "NotFound") return LookupStatus::kNotFound;
  return LookupStatus::kError;
}

bool HoldsAnswer(const Record& record) {
  return record.status == LookupStatus::kOk || record.status == LookupStatus::kError;
}

const std::string& ShownOrganization(const Record& record, bool english) {
  return english ? record.organization_en : record.organization_jp;
}

std::string RangeText(const Record& record) {
  if (!HoldsAnswer(record)) return std::string();
  return record.range_start + " \uFF5E " + record.range_end;
}

std::string PrefixText(const Record& record) {
  if (!HoldsAnswer(record)) return std::string();
  const auto range = AddressRange::Parse(record.range_start, record.range_end);
  return range ? range->PrefixText() : std::string();
}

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
    case LookupStatus::kFailed: return false;
  }
  return record.first_failure.empty() && !record.logs_cut &&
         record.whois_logs.size() <= kLongestKeptTranscript;
}

std::size_t RecordBytes(const Record& r) {
  std::size_t bytes = sizeof r;
  for (const std::string* text :
       {&r.address, &r.query, &r.status_text, &r.organization_jp, &r.organization_en,
        &r.range_start, &r.range_end, &r.country_code, &r.country, &r.whois_server,
        &r.whois_logs, &r.trace_error, &r.first_failure}) {
    bytes += text->capacity();
  }
  return bytes;
}

}  // namespace ardelink
