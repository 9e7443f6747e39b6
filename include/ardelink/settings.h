#ifndef ARDELINK_SETTINGS_H
#define ARDELINK_SETTINGS_H

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ardelink/export.h"

namespace ardelink {

class ExchangeLimiter;
class HttpsGetter;
class RefusalMemory;

// The registries of the chain, in the order they are asked. AFRINIC comes
// last here but is asked between ARIN and RIPE, and only when ARIN's record
// names it as the holder.
enum class Registry : std::uint8_t {
  kJpnic,
  kKrnic,
  kApnic,
  kArin,
  kRipe,
  kLacnic,
  kRadb,
  kAfrinic
};

inline constexpr std::size_t kRegistryCount = 8;

// How the registries are asked: over port 43 (the chain), over RDAP (the
// service IANA's bootstrap files name for the address), or over port 43
// and, when registries could not be reached there, over RDAP.
enum class Transport : std::uint8_t { kWhois, kRdap, kAuto };

// A registry's WHOIS service. `host` is also the text of WhoisServer and of
// the banners; the port never appears in them.
struct RegistryServer {
  std::string host;
  std::uint16_t port = 43;
};

// The fixed values of the component. Defaults are the production values;
// tests point the chain at loopback servers with short limits.
struct ARDELINK_API Settings {
  std::array<RegistryServer, kRegistryCount> servers{{
      {"whois.nic.ad.jp", 43},
      {"whois.kisa.or.kr", 43},
      {"whois.apnic.net", 43},
      {"whois.arin.net", 43},
      {"whois.ripe.net", 43},
      {"whois.lacnic.net", 43},
      {"whois.radb.net", 43},
      {"whois.afrinic.net", 43},
  }};

  // Each wait of an exchange gives up at the first check at which the time,
  // counted in whole ticks, is later than the start tick plus the limit:
  // 10 to 11 seconds with the defaults.
  std::chrono::milliseconds wait_limit{10000};
  std::chrono::milliseconds clock_tick{1000};

  // Connection attempts a registry turn makes before it gives up on its
  // server (at least 1). A busy JPNIC is asked up to one time more.
  int connection_attempts = 10;

  // How long the JPNIC parser sleeps after a busy reply.
  std::chrono::milliseconds jpnic_busy_wait{10000};

  // Largest answer one exchange accepts, in bytes.
  std::size_t answer_size_limit = std::size_t{16} << 20;

  // Largest transcript (WhoisLogs) one lookup keeps, in characters; entries
  // that would pass it are left out. Real answers stay far below it; it
  // bounds what a hostile server can make a lookup hold across its retries.
  // 0 keeps none, which spares the work for a caller that never reads it.
  std::size_t transcript_size_limit = std::size_t{32} << 20;

  // Bounds the exchanges with one server at the same time, across every
  // lookup that shares it (see ardelink/exchange_limit.h); null: no bound.
  // Waiting for a place counts as connecting: when no place comes free
  // within wait_limit, the attempt fails as a connect that timed out.
  std::shared_ptr<ExchangeLimiter> exchange_limiter;

  // Largest trace file (WhoisTrace.txt), in bytes: what it held when a
  // lookup opened it and what the lookups of the process wrote. Lines that
  // would pass it are left out, and one line says so.
  std::size_t trace_size_limit = std::size_t{64} << 20;

  // Whether addresses of special-purpose blocks (private use, loopback,
  // documentation, ...) are sent to the registries. No registry holds
  // them, and sending them tells the world about internal addressing: by
  // default they are answered with their block, never sent.
  bool ask_special = false;
  // Ask first the registry that IANA's tables and the registries'
  // delegated statistics name for the address (JPNIC and KRNIC for APNIC's
  // space delegated to JP and KR); when it gives no answer, the chain goes
  // on from its start without asking it again. Off: the chain as always.
  bool route = false;

  // Sets the limit of every wait, counted in ticks of a tenth of it (at
  // most a second): a wait then lasts from the limit to 1.1 times it, and
  // the default limit keeps its tick of one second.
  void SetWaitLimit(std::chrono::milliseconds limit) {
    wait_limit = limit;
    clock_tick = std::clamp<std::chrono::milliseconds>(limit / 10, std::chrono::milliseconds(1),
                                                       std::chrono::milliseconds(1000));
  }

  // How long a server that refused to answer (access denied, a rate limit)
  // is not asked again: its turns meanwhile end as refused at once. 0 asks
  // it every time.
  std::chrono::milliseconds refusal_pause{std::chrono::minutes(10)};

  // Where the lookups sharing it remember those refusals; null: each lookup
  // object keeps a memory of its own.
  std::shared_ptr<RefusalMemory> refusal_memory;

  Transport transport = Transport::kWhois;
  // A bootstrap file of IANA's format to use instead of the built-in ones
  // (a newer copy, a mirror's); its services may be any HTTPS URL.
  std::string rdap_bootstrap_file;
  // PEM certificates trusted for RDAP besides the system's.
  std::string rdap_ca_file;
  // What makes RDAP's GETs; null: the library's own (MakeHttpsGetter).
  std::shared_ptr<HttpsGetter> https_getter;

  RegistryServer& server(Registry r) { return servers[static_cast<std::size_t>(r)]; }
  const RegistryServer& server(Registry r) const {
    return servers[static_cast<std::size_t>(r)];
  }
};

// "jpnic", "krnic", "apnic", "arin", "ripe", "lacnic", "radb", "afrinic".
ARDELINK_API std::string_view RegistryName(Registry r);
ARDELINK_API std::optional<Registry> RegistryFromName(std::string_view name);

// "whois", "rdap", "auto".
ARDELINK_API std::string_view TransportName(Transport transport);
ARDELINK_API std::optional<Transport> TransportFromName(std::string_view name);

// Why the file at `path` cannot serve as `rdap_bootstrap_file` (it cannot
// be read, or is no bootstrap file of IANA's format); empty when it can.
ARDELINK_API std::string CheckRdapBootstrapFile(const std::string& path);

}  // namespace ardelink

#endif
