/*
 * Maps registries and transports to their names and back through two tables indexed by the
 * enumerator's value, so each table must keep the order of its enum.
 */
#include <array>

#include "ardelink/settings.h"

namespace ardelink {
namespace {

constexpr std::array<std::string_view, kRegistryCount> kNames = {
    "jpnic", "krnic", "apnic", "arin", "ripe", "lacnic", "radb", "afrinic"};

}  // namespace

std::string_view RegistryName(Registry r) { return kNames[static_cast<std::size_t>(r)]; }

// The match is exact and case-sensitive: "arin" is found at index 3 and cast to that enumerator,
// while "ARIN" gives nullopt.
std::optional<Registry> RegistryFromName(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<Registry>(i);
  }
  return std::nullopt;
}

namespace {
constexpr std::array<std::string_view, 3> kTransportNames{"whois", "rdap", "auto"};
}  // namespace

std::string_view TransportName(Transport transport) {
  return kTransportNames[static_cast<std::size_t>(transport)];
}

std::optional<Transport> TransportFromName(std::string_view name) {
  for (std::size_t i = 0; i < kTransportNames.size(); ++i) {
    if (kTransportNames[i] == name) return static_cast<Transport>(i);
  }
  return std::nullopt;
}

}  // namespace ardelink
