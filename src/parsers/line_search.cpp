#include "parsers/line_search.h"

#include <algorithm>

#include "transport/reply_lines.h"

namespace ardelink::detail::reading {

std::ptrdiff_t FindLineBeginning(const ReplyLines& lines, TextView marker, std::ptrdiff_t from) {
  for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(from, 0); i < lines.ListCount(); ++i) {
    if (BeginsWith(lines.List(i), marker)) return i;
  }
  return -1;
}

}  // namespace ardelink::detail::reading
