#ifndef ARDELINK_LOOKUP_HOLDER_BLOCKS_H
#define ARDELINK_LOOKUP_HOLDER_BLOCKS_H

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ardelink/address.h"
#include "ardelink/settings.h"

namespace ardelink::detail {

// A block and the registry that holds it: an IPv4 block as numbers, an
// IPv6 block by the first 64 bits of its ends (no table names a longer
// prefix).
struct HolderBlock {
  std::uint64_t first;
  std::uint64_t last;
  Registry registry;
};

// The compiled-in tables, each sorted by `first` with no two blocks
// overlapping: IANA's blocks of the registries, and the rows of the
// registries' delegated statistics, which name the national registries
// for APNIC's space delegated to JP and KR.
struct HolderTables {
  std::span<const HolderBlock> iana_ipv4;
  std::span<const HolderBlock> iana_ipv6;
  std::span<const HolderBlock> delegated_ipv4;
  std::span<const HolderBlock> delegated_ipv6;
  std::string_view dates;
};

HolderTables HolderBlockTables();

// The registry the tables name for the address: a delegated row before
// IANA's block. None for space no registry holds (reserved, multicast,
// special use). APNIC space without a delegated row stays APNIC's, whose
// reply then names JPNIC or KRNIC where they manage it.
std::optional<Registry> HolderRegistry(const Address& address);

}  // namespace ardelink::detail

#endif
