#ifndef ARDELINK_TRANSPORT_REPLY_LINES_H
#define ARDELINK_TRANSPORT_REPLY_LINES_H

#include <cstddef>
#include <vector>

#include "platform/text.h"

namespace ardelink::detail {

// The ordered lines of the last answer: written by the transport, read by
// the parsers. Lines live in one buffer, so a large answer costs one
// allocation plus one end offset a line.
class ReplyLines {
 public:
  void Clear();
  // Stores the line up to, not including, its first NUL.
  void AddItem(TextView line);
  std::ptrdiff_t ListCount() const { return static_cast<std::ptrdiff_t>(ends_.size()); }
  // An index outside 0 to ListCount() - 1 reads as an empty text.
  TextView List(std::ptrdiff_t index) const;

 private:
  Text text_;
  std::vector<std::size_t> ends_;  // line i runs from ends_[i - 1] to ends_[i]
};

// The reply-line list of the calling thread.
ReplyLines& lstRecv();

}  // namespace ardelink::detail

#endif
