// The C interface over Who. Every entry point catches whatever the C++ side
// might throw (in practice only std::bad_alloc) and turns it into the
// documented NULL or no-op, so no exception unwinds into C frames.

#include "ardelink/ardelink.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ardelink/settings.h"
#include "ardelink/who.h"
#include "capi/handles.h"

// Copies by size and not up to the first NUL, so a text with NUL bytes inside arrives whole. The
// extra byte holds the terminator, so an empty text still gives a one-byte string and not NULL.
// The block comes from malloc because ardelink_free_string hands it to std::free.
char* ardelink::capi::CopyOut(const std::string& text) {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

namespace {

using ardelink::capi::CopyOut;

// Building a std::string from a null pointer is undefined, so a NULL argument is read as the empty
// text.
std::string TextOrEmpty(const char* text) { return text == nullptr ? std::string() : text; }

// The getter runs inside the try, so a throw while it builds its string ends as the same NULL that
// CopyOut gives when malloc fails.
template <typename Get>
char* ReturnText(Get&& get) noexcept {
  try {
    return CopyOut(get());
  } catch (...) {
    return nullptr;
  }
}

// Being noexcept, it must catch everything itself: an exception that got past it would end the
// process.
template <typename Put>
void Apply(Put&& put) noexcept {
  try {
    put();
  } catch (...) {
    // A put that cannot be made leaves the option as it was.
  }
}

// Makes every check before it writes, so a refused entry leaves settings as they were. A later
// entry for the same registry replaces the earlier one.
bool ApplyOverride(const ardelink_server_override& entry, ardelink::Settings& settings) {
  if (entry.registry == nullptr || entry.host == nullptr || entry.host[0] == '\0') return false;
  const auto registry = ardelink::RegistryFromName(entry.registry);
  if (!registry) return false;
  // Port 0 stands for the standard WHOIS port: host "h" with port 0 is asked on 43, with port 4343
  // on 4343.
  settings.server(*registry) =
      ardelink::RegistryServer{entry.host, entry.port == 0 ? std::uint16_t{43} : entry.port};
  return true;
}

// The fields of ardelink_options a caller must have, and their bounds.
constexpr size_t kOptionsMinimumSize = offsetof(ardelink_options, attempts) + sizeof(uint32_t);
// Both wait bounds are themselves allowed: 100 and 600000 pass, 99 and 600001 are refused. A wait
// of 0 is never held against them, as it keeps the default.
constexpr uint32_t kShortestWaitMs = 100;
constexpr uint32_t kLongestWaitMs = 600000;
constexpr uint32_t kMostAttempts = 10;

// A longer struct from a newer header is taken when everything past the
// fields known here is zero: its new fields ask for their defaults.
bool KnownFieldsOnly(const ardelink_options& options) {
  // Reads the caller's memory up to options.size, so that size must be the true one. With a size
  // equal to or below the one known here the loop does not run.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&options);
  for (size_t i = sizeof(ardelink_options); i < options.size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// Stops at the first value it refuses, with the earlier ones already written to settings;
// SettingsOf drops the half-changed object then. Zero or NULL keeps the default for the wait, the
// attempts, the transport and the two RDAP files.
bool ApplyOptions(const ardelink_options& options, ardelink::Settings& settings) {
  // A NULL array is accepted only with a count of 0, which means no overrides.
  if (options.servers == nullptr && options.server_count != 0) return false;
  for (size_t i = 0; i < options.server_count; ++i) {
    if (!ApplyOverride(options.servers[i], settings)) return false;
  }
  if (options.wait_limit_ms != 0) {
    if (options.wait_limit_ms < kShortestWaitMs || options.wait_limit_ms > kLongestWaitMs) {
      return false;
    }
    settings.SetWaitLimit(std::chrono::milliseconds(options.wait_limit_ms));
  }
  if (options.attempts != 0) {
    if (options.attempts > kMostAttempts) return false;
    settings.connection_attempts = static_cast<int>(options.attempts);
  }
  // Unlike the wait and the attempts, 0 here is a value of its own: it sets route to false
  // whatever the default is.
  settings.route = options.route != 0;
  // The HTTPS getter stays the library's own, which the shared library holds.
  if (options.transport != nullptr) {
    const auto transport = ardelink::TransportFromName(options.transport);
    if (!transport) return false;
    settings.transport = *transport;
  }
  if (options.rdap_bootstrap != nullptr) {
    // The check answers with a text, and an empty one means no complaint. A file it objects to
    // refuses the options as a whole, before any lookup.
    if (!ardelink::CheckRdapBootstrapFile(options.rdap_bootstrap).empty()) return false;
    settings.rdap_bootstrap_file = options.rdap_bootstrap;
  }
  if (options.rdap_ca_file != nullptr) settings.rdap_ca_file = options.rdap_ca_file;
  return true;
}

}  // namespace

// The size is tested first, and what lies past the known fields second; only then is anything
// copied. A struct that ends before the end of attempts is refused.
std::optional<ardelink::Settings> ardelink::capi::SettingsOf(const ardelink_options& options) {
  if (options.size < kOptionsMinimumSize || !KnownFieldsOnly(options)) return std::nullopt;
  // A caller built against an older header has fewer fields: those it
  // lacks read as 0.
  ardelink_options known{};
  // The smaller size bounds the copy on both sides: a shorter struct is not read past its end, and
  // a longer one does not overrun known.
  std::memcpy(&known, &options, std::min(options.size, sizeof known));
  Settings settings;
  if (!ApplyOptions(known, settings)) return std::nullopt;
  return settings;
}

// Settings has no place for this flag, so it is read apart. The copy is made again because asn may
// lie past the end of an older caller's struct, where it must read as 0.
bool ardelink::capi::TakesBareAsNumbers(const ardelink_options& options) {
  ardelink_options known{};
  std::memcpy(&known, &options, std::min(options.size, sizeof known));
  return known.asn != 0;
}

extern "C" {

// NULL options are refused here, while ardelink_lookups_create takes them as the defaults. The
// caller owns the handle and releases it with ardelink_destroy.
ARDELINK_API ardelink_who* ardelink_create_with_options(const ardelink_options* options) {
  try {
    if (options == nullptr) return nullptr;
    auto settings = ardelink::capi::SettingsOf(*options);
    if (!settings) return nullptr;
    return new ardelink_who(std::move(*settings));
  } catch (...) {
    return nullptr;
  }
}

ARDELINK_API int32_t ardelink_get_ExchangesMade(const ardelink_who* who) {
  return who == nullptr ? 0 : who->who.ExchangesMade();
}

ARDELINK_API int32_t ardelink_get_ExchangesAnswered(const ardelink_who* who) {
  return who == nullptr ? 0 : who->who.ExchangesAnswered();
}

ARDELINK_API char* ardelink_get_FirstFailure(const ardelink_who* who) {
  if (who == nullptr) return nullptr;
  return ReturnText([&] { return who->who.FirstFailure(); });
}

// A NULL array with a count of 0 passes the check there and skips the loop, which leaves the
// default settings.
ARDELINK_API ardelink_who* ardelink_create(void) {
  return ardelink_create_with_servers(nullptr, 0);
}

// All or nothing: one bad entry gives NULL, even when the entries before it were good.
ARDELINK_API ardelink_who* ardelink_create_with_servers(const ardelink_server_override* overrides,
                                                        size_t count) {
  try {
    if (overrides == nullptr && count != 0) return nullptr;
    ardelink::Settings settings;
    for (size_t i = 0; i < count; ++i) {
      if (!ApplyOverride(overrides[i], settings)) return nullptr;
    }
    return new ardelink_who(std::move(settings));
  } catch (...) {
    return nullptr;
  }
}

// A NULL handle is a no-op, as delete ignores it. Strings handed out earlier stay valid, since
// each is a copy of its own.
ARDELINK_API void ardelink_destroy(ardelink_who* who) { delete who; }

// Only for strings that came from CopyOut as a return value. The texts inside an ardelink_record
// belong to the record and go with ardelink_record_free; freeing one here would free it twice.
ARDELINK_API void ardelink_free_string(char* text) { std::free(text); }

// A NULL address is passed on as an empty text; only a NULL handle returns before the lookup is
// called.
ARDELINK_API char* ardelink_GetIPInfo(ardelink_who* who, const char* strIPAdr) {
  if (who == nullptr) return nullptr;
  return ReturnText([&] { return who->who.GetIPInfo(TextOrEmpty(strIPAdr)); });
}

ARDELINK_API char* ardelink_GetASInfo(ardelink_who* who, const char* strASNumber) {
  if (who == nullptr) return nullptr;
  return ReturnText([&] { return who->who.GetASInfo(TextOrEmpty(strASNumber)); });
}

ARDELINK_API char* ardelink_get_Organization(const ardelink_who* who) {
  if (who == nullptr) return nullptr;
  return ReturnText([&] { return who->who.Organization(); });
}

ARDELINK_API char* ardelink_get_IPRange(const ardelink_who* who) {
  if (who == nullptr) return nullptr;
  return ReturnText([&] { return who->who.IPRange(); });
}

ARDELINK_API char* ardelink_get_Country(const ardelink_who* who) {
  if (who == nullptr) return nullptr;
  return ReturnText([&] { return who->who.Country(); });
}

ARDELINK_API char* ardelink_get_WhoisServer(const ardelink_who* who) {
  if (who == nullptr) return nullptr;
  return ReturnText([&] { return who->who.WhoisServer(); });
}

ARDELINK_API char* ardelink_get_WhoisLogs(const ardelink_who* who) {
  if (who == nullptr) return nullptr;
  return ReturnText([&] { return who->who.WhoisLogs(); });
}

ARDELINK_API char* ardelink_get_WhoisLogs_with_length(const ardelink_who* who, size_t* length) {
  // Set before anything can fail, so each path that returns NULL leaves a length of 0.
  if (length != nullptr) *length = 0;
  if (who == nullptr) return nullptr;
  try {
    // Text and length are taken from this one string, so they agree. The length is needed where
    // the logs hold NUL bytes, as strlen would stop at the first.
    const std::string logs = who->who.WhoisLogs();
    char* copy = CopyOut(logs);
    if (copy != nullptr && length != nullptr) *length = logs.size();
    return copy;
  } catch (...) {
    return nullptr;
  }
}

ARDELINK_API void ardelink_put_FeedChar(ardelink_who* who, const char* vFeed) {
  if (who == nullptr) return;
  // TextOrEmpty allocates, so it is called inside the lambda, where Apply catches a failure. A
  // NULL vFeed sets the empty text.
  Apply([&] { who->who.FeedChar(TextOrEmpty(vFeed)); });
}

ARDELINK_API void ardelink_put_AllLog(ardelink_who* who, ardelink_bool vAllLog) {
  if (who != nullptr) who->who.AllLog(vAllLog);
}

ARDELINK_API void ardelink_put_OrgJapan(ardelink_who* who, ardelink_bool vOrgJapan) {
  if (who != nullptr) who->who.OrgJapan(vOrgJapan);
}

ARDELINK_API void ardelink_put_FileLog(ardelink_who* who, ardelink_bool vFileLog) {
  if (who != nullptr) who->who.FileLog(vFileLog);
}

ARDELINK_API void ardelink_put_LogAppend(ardelink_who* who, ardelink_bool vLogAppend) {
  if (who != nullptr) who->who.LogAppend(vLogAppend);
}

// A NULL handle, an exception and a plain false all reach the caller as ARDELINK_FALSE.
ARDELINK_API ardelink_bool ardelink_Get_KRNIC(ardelink_who* who) {
  if (who == nullptr) return ARDELINK_FALSE;
  try {
    return who->who.Get_KRNIC();
  } catch (...) {
    return ARDELINK_FALSE;
  }
}

ARDELINK_API char* ardelink_Get_KRORG(ardelink_who* who) {
  if (who == nullptr) return nullptr;
  return ReturnText([&] { return who->who.Get_KRORG(); });
}

ARDELINK_API ardelink_bool ardelink_Get_APNIC(ardelink_who* who) {
  if (who == nullptr) return ARDELINK_FALSE;
  try {
    return who->who.Get_APNIC();
  } catch (...) {
    return ARDELINK_FALSE;
  }
}

}  // extern "C"
