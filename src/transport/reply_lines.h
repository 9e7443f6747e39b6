#ifndef ARDELINK_TRANSPORT_REPLY_LINES_H
#define ARDELINK_TRANSPORT_REPLY_LINES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/text.h"

namespace ardelink::detail {

// The ordered lines of the last answer: written by the transport, read by
// the parsers. Lines live in one buffer, so a large answer costs one
// allocation plus one 4-byte end offset a line.
class ReplyLines {
 public:
  // Largest buffer the 4-byte offsets can address; answers are bounded far
  // below it.
  static constexpr std::size_t kMaxText = UINT32_MAX;

  void Clear();
  // Stores the line up to, not including, its first NUL.
  void AddItem(TextView line);
  std::ptrdiff_t ListCount() const { return static_cast<std::ptrdiff_t>(ends_.size()); }
  // An index outside 0 to ListCount() - 1 reads as an empty text.
  TextView List(std::ptrdiff_t index) const;

  // Stores the lines of one answer in the answer's own memory, so that a
  // large answer is not held twice. The list is emptied first. Lines are
  // added in order as ranges of `text()`; each is moved down to where the
  // previous one ended, so text() from the end of the last range added on
  // stays as it was. The list is complete when the filler goes away.
  class Filler {
   public:
    Filler(ReplyLines& lines, Text answer, std::size_t line_count);
    ~Filler();
    Filler(const Filler&) = delete;
    Filler& operator=(const Filler&) = delete;

    TextView text() const { return answer_; }
    // Stores text()[start, end) up to its first NUL; ranges come in order.
    void Add(std::size_t start, std::size_t end);

   private:
    ReplyLines& lines_;
    TextView answer_;
  };

 private:
  Text text_;
  std::vector<std::uint32_t> ends_;  // line i runs from ends_[i - 1] to ends_[i]
};

}  // namespace ardelink::detail

#endif
