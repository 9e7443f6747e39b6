#ifndef ARDELINK_CACHE_IPV6_LEVELS_H
#define ARDELINK_CACHE_IPV6_LEVELS_H

#include "ardelink/address.h"

namespace ardelink::detail {

// The arithmetic of kept IPv6 ranges on the 16 bytes in network order, as
// 128-bit unsigned numbers: exact, with no floating point and no text.
using Wide = Address::Bytes;

// high - low, for low <= high.
Wide WideDifference(const Wide& high, const Wide& low);

// The bit width (0 to 128) of last - first: a range at level L starts less
// than 2^L below any address it holds.
int WideLevel(const Wide& first, const Wide& last);

// The lowest start of a range at `level` that holds `address`:
// address - (2^level - 1), or 0 when that would be below 0.
Wide LowestStartAtLevel(const Wide& address, int level);

}  // namespace ardelink::detail

#endif
