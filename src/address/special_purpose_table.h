#ifndef ARDELINK_SRC_ADDRESS_SPECIAL_PURPOSE_TABLE_H
#define ARDELINK_SRC_ADDRESS_SPECIAL_PURPOSE_TABLE_H

#include <cstddef>
#include <iterator>
#include <string_view>

#include "ardelink/address.h"

namespace ardelink::detail {

// One block of the compiled table: its family, prefix length, first and
// last address (the 16 bytes of Address::bytes) and the registry's name.
struct SpecialPurposeRow {
  AddressFamily family;
  int prefix_length;
  Address::Bytes first;
  Address::Bytes last;
  std::string_view name;
};

// Ordered by family, then first address, then prefix length.
extern const SpecialPurposeRow kSpecialPurposeRows[];
extern const std::size_t kSpecialPurposeRowCount;
extern const std::string_view kSpecialPurposeIpv4Date;
extern const std::string_view kSpecialPurposeIpv6Date;

}  // namespace ardelink::detail

#endif
