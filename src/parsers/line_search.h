#ifndef ARDELINK_PARSERS_LINE_SEARCH_H
#define ARDELINK_PARSERS_LINE_SEARCH_H

#include <cstddef>

#include "platform/reading.h"
#include "platform/text.h"

namespace ardelink::detail {
class ReplyLines;
}

namespace ardelink::detail::reading {

// Index of the first reply line at or after `from` that begins with the
// marker, or -1 when there is none.
std::ptrdiff_t FindLineBeginning(const ReplyLines& lines, TextView marker, std::ptrdiff_t from);

}  // namespace ardelink::detail::reading

#endif
