#include "transport/reply_lines.h"

namespace ardelink::detail {

void ReplyLines::Clear() {
  text_.clear();
  spans_.clear();
  // Give back the memory of an unusually large answer.
  if (text_.capacity() > (std::size_t{1} << 20)) Text().swap(text_);
  if (spans_.capacity() > (std::size_t{1} << 16)) decltype(spans_)().swap(spans_);
}

void ReplyLines::AddItem(TextView line) {
  line = line.substr(0, line.find(u'\0'));
  spans_.emplace_back(text_.size(), line.size());
  text_.append(line);
}

TextView ReplyLines::List(std::ptrdiff_t index) const {
  if (index < 0 || index >= ListCount()) return {};
  const auto& [offset, length] = spans_[static_cast<std::size_t>(index)];
  return TextView(text_).substr(offset, length);
}

ReplyLines& lstRecv() {
  thread_local ReplyLines lines;
  return lines;
}

}  // namespace ardelink::detail
