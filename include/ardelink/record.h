#ifndef ARDELINK_RECORD_H
#define ARDELINK_RECORD_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ardelink/export.h"

namespace ardelink {

// How a lookup ended.
enum class LookupStatus : std::uint8_t {
  kOk,              // a registry answered with a range that holds the address
  kNotFound,        // registries answered, none with such a range
  kUnreachable,     // no registry could be asked at all
  kInvalidAddress,  // not an address: nothing was sent
  kError,           // the chain ended on a text of its own (JPNIC busy too often, ...)
  kFailed,          // the lookup could not be run (memory ran out)
  kSpecialPurpose,  // an address of a special-purpose block: answered here, not sent
  kRefused,         // a registry refused to answer, and no later one answered
};

// What one lookup gave, as every host receives it. Texts are UTF-8 as the
// registries sent them: hosts escape them for where they show them.
struct Record {
  std::string address;  // as the caller gave it
  std::string query;    // the canonical address asked; empty when none was
  LookupStatus status = LookupStatus::kNotFound;
  std::string status_text;  // of kError and kFailed: the text itself
  std::string organization_jp;  // the Japanese name where JPNIC gives one
  std::string organization_en;
  std::string range_start;
  std::string range_end;
  std::string country_code;
  std::string country;  // the country's name as the lookup showed it
  std::string whois_server;
  // The answering object's abuse mailbox as the registry wrote it; the
  // range's origin AS ("AS2497", several blank-separated); of an AS lookup
  // the AS's name. Empty when the answer gave none.
  std::string abuse_email;
  std::string origin_as;
  std::string as_name;
  // How the answer came: "whois" (port 43) or "rdap".
  std::string transport = "whois";
  std::string whois_logs;  // only when asked for; entries end with the run's feed
  bool cached = false;     // from the answer cache, not the registries
  std::int64_t answered_at = 0;  // when the answer was given: seconds since 1970, UTC
  std::string trace_error;       // why no trace file was written, when asked for one
  int exchanges_made = 0;
  int exchanges_answered = 0;
  std::string first_failure;  // the first exchange that failed, or empty
  bool logs_cut = false;      // the transcript passed its bound and left entries out
  // Of an answer: the servers before the one that answered that could not be
  // asked or refused, so that a registry which may hold a closer answer
  // went unheard.
  std::vector<std::string> skipped;
  std::string first_failure_host;  // the registry host that first exchange asked
};

// A registry value without the ASCII space around it (blank, tab, CR, LF,
// VT, FF): some registries pad their fields ("CANTV Servicios, Venezuela "),
// a reply may end its lines with a stray CR, and a user's address list may
// carry them too. The transcript keeps them, as it is what was sent.
constexpr std::string_view TrimmedText(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// "OK", "NotFound", "Unreachable", "Invalid Address", "Special-Purpose",
// "Refused", or the text of kError and kFailed.
ARDELINK_API std::string_view StatusText(const Record& record);

// The status of what Who::GetIPInfo returned.
ARDELINK_API LookupStatus StatusOfLookupText(std::string_view returned);

// Whether the record holds an answer to show: organisation, range, country
// and server (a special-purpose block has only its name and range). Not for
// NotFound, Unreachable, Invalid Address or a failed lookup.
ARDELINK_API bool HoldsAnswer(const Record& record);

// The organisation a caller shows: the English name or the Japanese one.
ARDELINK_API const std::string& ShownOrganization(const Record& record, bool english);

// "START ～ END" for a record that holds an answer, else empty; empty too
// for an AS's answer, which has no range.
ARDELINK_API std::string RangeText(const Record& record);

// Whether the record is of an AS number's lookup (its query "AS2497").
ARDELINK_API bool IsAsRecord(const Record& record);

// Whether the record's answer has range ends to show: not an AS's answer,
// which names none.
ARDELINK_API bool ShowsRange(const Record& record);

// The servers an answer came past unheard (`skipped`), joined by commas;
// empty when none.
ARDELINK_API std::string SkippedText(const Record& record);

// The widest block a registry holds, in bits of the addresses it spans: a
// /8 of IPv4, a /12 of IPv6. A reply claiming more is shown, never kept:
// kept, it would answer for addresses no registry asked about.
inline constexpr int kWidestIpv4BlockBits = 24;
inline constexpr int kWidestIpv6BlockBits = 116;

// Whether a range of two address texts spans no more than that block; true
// for texts that are not a range of addresses (those are kept for their
// address only).
ARDELINK_API bool WithinRegistryBlock(std::string_view range_start, std::string_view range_end);

// The record's range as the one prefix it is ("192.0.2.0/24",
// "2001:db8::/32") when it holds an answer whose range is exactly one
// prefix; else empty.
ARDELINK_API std::string PrefixText(const Record& record);

// 4 or 6: the family of the address asked (an IPv4-mapped IPv6 address is
// IPv4); 0 when the address given is no address.
ARDELINK_API int AddressFamilyNumber(const Record& record);

// Whether the answer cache keeps the record: what the registries said ("OK",
// "NotFound", a text of the chain), and only when every exchange went
// through, since a registry that could not be asked may hold the answer;
// never a transcript that was cut or is longer than kLongestKeptTranscript:
// real answers are a few kilobytes, and a flood is no answer worth a week;
// never a range wider than a registry holds (WithinRegistryBlock); never
// another text longer than kLongestKeptText: those are a line of a reply
// at most.
inline constexpr std::size_t kLongestKeptTranscript = 1 << 20;
inline constexpr std::size_t kLongestKeptText = 64 << 10;
ARDELINK_API bool Keepable(const Record& record);

// About the memory a record holds.
ARDELINK_API std::size_t RecordBytes(const Record& record);

}  // namespace ardelink

#endif
