#include "transport/reply_lines.h"

namespace ardelink::detail {

void ReplyLines::Clear() {
  text_.clear();
  ends_.clear();
  // Give back the memory of an unusually large answer.
  if (text_.capacity() > (std::size_t{1} << 20)) Text().swap(text_);
  if (ends_.capacity() > (std::size_t{1} << 16)) decltype(ends_)().swap(ends_);
}

void ReplyLines::AddItem(TextView line) {
  line = line.substr(0, line.find(u'\0'));
  text_.append(line);
  ends_.push_back(text_.size());
}

TextView ReplyLines::List(std::ptrdiff_t index) const {
  if (index < 0 || index >= ListCount()) return {};
  const auto i = static_cast<std::size_t>(index);
  const std::size_t start = i == 0 ? 0 : ends_[i - 1];
  return TextView(text_).substr(start, ends_[i] - start);
}

ReplyLines& lstRecv() {
  thread_local ReplyLines lines;
  return lines;
}

}  // namespace ardelink::detail
