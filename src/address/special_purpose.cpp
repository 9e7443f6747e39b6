/*
 * Finds the most specific special-purpose block that holds an address, in one pass over a table
 * sorted by family and first address, and reports the dates of its IPv4 and IPv6 parts.
 */
#include "ardelink/special_purpose.h"

#include <cstddef>
#include <cstdint>

#include "address/special_purpose_table.h"

namespace ardelink {
namespace {

Address AddressOfRow(AddressFamily family, const Address::Bytes& bytes) {
  if (family == AddressFamily::kIPv6) return Address::IPv6(bytes);
  // IPv4 rows use the last four of the 16 bytes: 10, 0, 0, 0 there gives 0x0A000000.
  return Address::IPv4((std::uint32_t{bytes[12]} << 24) | (std::uint32_t{bytes[13]} << 16) |
                       (std::uint32_t{bytes[14]} << 8) | bytes[15]);
}

}  // namespace

std::optional<SpecialPurpose> SpecialPurposeBlock(const Address& address) {
  const detail::SpecialPurposeRow* found = nullptr;
  for (std::size_t i = 0; i < detail::kSpecialPurposeRowCount; ++i) {
    const detail::SpecialPurposeRow& row = detail::kSpecialPurposeRows[i];
    if (row.family != address.family()) continue;
    // Rows run by first address: none after this one can hold it.
    if (address.bytes() < row.first) break;
    if (row.last < address.bytes()) continue;
    // Blocks can nest, so the scan goes on after a match. The longest prefix wins, and of two
    // equal ones the earlier row stays.
    if (found == nullptr || row.prefix_length > found->prefix_length) found = &row;
  }
  if (found == nullptr) return std::nullopt;
  return SpecialPurpose{{AddressOfRow(found->family, found->first),
                         AddressOfRow(found->family, found->last)},
                        found->name};
}

SpecialPurposeDates SpecialPurposeTableDates() {
  return {detail::kSpecialPurposeIpv4Date, detail::kSpecialPurposeIpv6Date};
}

}  // namespace ardelink
