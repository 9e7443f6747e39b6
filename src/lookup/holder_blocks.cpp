/*
 * Finds the registry whose table block contains an address by binary search, trying the delegated
 * rows before IANA's; the key is the whole IPv4 address or the first eight bytes of an IPv6 one.
 */
#include "lookup/holder_blocks.h"

#include <algorithm>

namespace ardelink::detail {
namespace {

std::optional<Registry> Find(std::span<const HolderBlock> blocks, std::uint64_t key) {
  // The last block that starts at or below the key.
  auto after = std::upper_bound(blocks.begin(), blocks.end(), key,
                                [](std::uint64_t k, const HolderBlock& b) { return k < b.first; });
  if (after == blocks.begin()) return std::nullopt;
  // Sorted blocks without overlap leave this one candidate: with blocks 10-19 and 30-39, key 25
  // lands on 10-19 and then fails against its last.
  const HolderBlock& block = *(after - 1);
  if (key > block.last) return std::nullopt;
  return block.registry;
}

std::uint64_t HighHalf(const Address::Bytes& bytes) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < 8; ++i) word = (word << 8) | bytes[i];
  return word;
}

}  // namespace

std::optional<Registry> HolderRegistry(const Address& address) {
  const HolderTables tables = HolderBlockTables();
  if (address.is_ipv4()) {
    if (auto r = Find(tables.delegated_ipv4, address.ipv4())) return r;
    return Find(tables.iana_ipv4, address.ipv4());
  }
  const std::uint64_t key = HighHalf(address.bytes());
  if (auto r = Find(tables.delegated_ipv6, key)) return r;
  return Find(tables.iana_ipv6, key);
}

}  // namespace ardelink::detail
