/*
 * Builds registries whose answers follow from a network's number, so the right result of a lookup
 * is known beforehand. The constructor first gives the registries a reply that finds nothing, then
 * holds each network's object under a query prefix and keeps its range in networks_. ZipfLog and
 * OneAddressEach draw from those same ranges, so the addresses they return have a holder.
 */
#include "support/network_registries.h"

#include <algorithm>
#include <numeric>

namespace ardelink::testing {
namespace {

// A delay of 0 leaves the reply as it was built, with no split and no pause.
Reply Delayed(Reply reply, std::chrono::milliseconds delay) {
  if (delay.count() > 0) {
    reply.chunks = {0};  // a write of nothing, then the pause, then the rest
    reply.pause = delay;
  }
  return reply;
}

std::string Object(const std::string& header, const NetworkRegistries::Network& n, std::size_t i,
                   const char* country) {
  return header + "inetnum:      " + DottedText(n.first) + " - " + DottedText(n.last) +
         "\nnetname:      NET-" + std::to_string(i) + "\ndescr:        Network " +
         std::to_string(i) + "\ncountry:      " + country + "\n";
}

}  // namespace

std::string DottedText(std::uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
         std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
}

NetworkRegistries::NetworkRegistries(std::size_t count, std::chrono::milliseconds delay) {
  for (std::size_t r = 0; r < kRegistryCount; ++r) {
    const auto registry = static_cast<Registry>(r);
    servers_.Answer(registry, Delayed(NothingHere(registry), delay));
  }
  for (std::size_t i = 0; i < count; ++i) {
    // i must stay below 60416 (0xEC00): from there on the sum wraps round to 0.0.0.0.
    const std::uint32_t first = 0x14000000u + static_cast<std::uint32_t>(i) * 0x10000u;
    const bool wide = i % 4 == 0;
    const Network n{first, first + (wide ? 0xFFFFu : 0xFFu)};
    networks_.push_back(n);
    // The query text begins with the network's leading numbers.
    std::string prefix = DottedText(first);
    // The last dot stays, so that "20.4." does not also match a query for 20.40.0.1.
    prefix.resize(prefix.size() - (wide ? 3 : 1));  // "20.1." or "20.2.0."
    if (i % 2 == 0) {
      servers_.Hold(Registry::kApnic, prefix,
                    Delayed(Reply::Send(Object("% [whois.apnic.net]\n%\n\n", n, i, "JP")), delay));
    } else {
      servers_.Hold(Registry::kRipe, prefix,
                    Delayed(Reply::Send(Object("% RIPE\n%\n%\n", n, i, "NL")), delay));
    }
  }
}

Settings NetworkRegistries::MakeSettings() const {
  // No exchange here is meant to fail; a long limit keeps a loaded machine
  // from making one fail.
  return servers_.MakeSettings(std::chrono::milliseconds(5000));
}

std::vector<std::string> NetworkRegistries::ZipfLog(std::size_t count, std::uint32_t seed) const {
  std::mt19937 random(seed);
  std::vector<std::size_t> order(networks_.size());
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), random);
  std::vector<double> weights;
  // With four networks the weights 1, 1/2, 1/3 and 1/4 add up to 25/12, so the first in the
  // shuffled order gets 48% of the draws.
  for (std::size_t k = 0; k < networks_.size(); ++k) weights.push_back(1.0 / double(k + 1));
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  std::vector<std::string> log;
  for (std::size_t i = 0; i < count; ++i) {
    const Network& n = networks_[order[pick(random)]];
    // In a /24 the remainder is taken by 254, so the offset runs from 1 to 254 and misses both
    // ends of the range.
    log.push_back(DottedText(n.first + 1 + random() % (n.last - n.first - 1)));
  }
  return log;
}

std::vector<std::string> NetworkRegistries::OneAddressEach() const {
  std::vector<std::string> addresses;
  for (const Network& n : networks_) addresses.push_back(DottedText(n.first + 1));
  return addresses;
}

}  // namespace ardelink::testing
