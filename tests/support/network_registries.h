#ifndef ARDELINK_TESTS_SUPPORT_NETWORK_REGISTRIES_H
#define ARDELINK_TESTS_SUPPORT_NETWORK_REGISTRIES_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ardelink/settings.h"
#include "support/registry_servers.h"

namespace ardelink::testing {

// The seven registries holding `count` networks between them, every answer
// sent `delay` after its query. Network i starts at 20.0.0.0 + i * 2^16 and
// is a /16 when i is a multiple of 4, otherwise a /24; APNIC holds the even
// ones (three exchanges a lookup) and RIPE the odd ones (five).
class NetworkRegistries {
 public:
  struct Network {
    std::uint32_t first;
    std::uint32_t last;
  };

  NetworkRegistries(std::size_t count, std::chrono::milliseconds delay);

  Settings MakeSettings() const;
  const std::vector<Network>& networks() const { return networks_; }
  // Queries all seven have received so far.
  std::size_t Exchanges() const { return servers_.Exchanges().size(); }

  // A log of `count` addresses drawn unevenly from the networks: network k
  // (in a shuffled order) is drawn with weight 1 / (k + 1).
  std::vector<std::string> ZipfLog(std::size_t count, std::uint32_t seed) const;
  // One address of each network.
  std::vector<std::string> OneAddressEach() const;

 private:
  RegistryServers servers_;
  std::vector<Network> networks_;
};

std::string DottedText(std::uint32_t address);

}  // namespace ardelink::testing

#endif
