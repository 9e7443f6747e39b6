#ifndef ARDELINK_SPECIAL_PURPOSE_H
#define ARDELINK_SPECIAL_PURPOSE_H

#include <optional>
#include <string_view>

#include "ardelink/address.h"
#include "ardelink/as_number.h"
#include "ardelink/export.h"

namespace ardelink {

// A block of IANA's special-purpose address registries (private use,
// loopback, documentation, multicast, ...): addresses no registry holds.
struct SpecialPurpose {
  AddressRange block;
  std::string_view name;  // the registry's name of the block, "Private-Use"
};

// The most specific special-purpose block that holds the address, if any.
ARDELINK_API std::optional<SpecialPurpose> SpecialPurposeBlock(const Address& address);

// The last-updated dates ("2024-01-30") of the IPv4 and IPv6 tables
// compiled in.
struct SpecialPurposeDates {
  std::string_view ipv4;
  std::string_view ipv6;
};
ARDELINK_API SpecialPurposeDates SpecialPurposeTableDates();

// A block of IANA's special-purpose AS numbers (private use, documentation,
// AS_TRANS, reserved): numbers no registry holds.
struct SpecialPurposeAs {
  AsNumber first;
  AsNumber last;
  std::string_view name;  // "Private-Use", "Documentation", ...
};

// The special-purpose block that holds the AS number, if any.
ARDELINK_API std::optional<SpecialPurposeAs> SpecialPurposeAsBlock(AsNumber as);

}  // namespace ardelink

#endif
