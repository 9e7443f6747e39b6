/*
 * Keeps the lines of an answer end to end in one buffer, with a vector of end offsets to cut them
 * apart. Lines are either copied in singly or packed in place by a Filler, which owns the buffer's
 * layout until it is destroyed.
 */
#include "transport/reply_lines.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace ardelink::detail {
namespace {

TextView UpToNul(TextView line) { return line.substr(0, line.find(u'\0')); }

}  // namespace

void ReplyLines::Clear() {
  text_.clear();
  ends_.clear();
  // Give back the memory of an unusually large answer.
  if (text_.capacity() > (std::size_t{1} << 20)) Text().swap(text_);
  if (ends_.capacity() > (std::size_t{1} << 16)) decltype(ends_)().swap(ends_);
}

void ReplyLines::AddItem(TextView line) {
  line = UpToNul(line);
  // Checked before anything changes, so every end offset fits in 32 bits.
  if (text_.size() + line.size() > kMaxText) throw std::length_error("reply lines");
  text_.append(line);
  ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

TextView ReplyLines::List(std::ptrdiff_t index) const {
  if (index < 0 || index >= ListCount()) return {};
  const auto i = static_cast<std::size_t>(index);
  const std::size_t start = i == 0 ? 0 : ends_[i - 1];
  return TextView(text_).substr(start, ends_[i] - start);
}

ReplyLines::Filler::Filler(ReplyLines& lines, Text answer, std::size_t line_count)
    : lines_(lines) {
  if (answer.size() > kMaxText) throw std::length_error("reply lines");
  lines_.Clear();
  lines_.ends_.reserve(line_count);
  lines_.text_ = std::move(answer);
  // Taken after the move, since a short text may change address when moved.
  answer_ = lines_.text_;
}

// Cuts off what remains of the answer behind the last packed line.
ReplyLines::Filler::~Filler() {
  const std::size_t used = lines_.ends_.empty() ? 0 : lines_.ends_.back();
  lines_.text_.resize(used);
}

// With "ab\r\ncd", Add(0, 2) and Add(4, 6) leave "abcdcd" and ends 2 and 4.
void ReplyLines::Filler::Add(std::size_t start, std::size_t end) {
  const TextView line = UpToNul(answer_.substr(start, end - start));
  const std::size_t to = lines_.ends_.empty() ? 0 : lines_.ends_.back();
  // The line moves down (to <= start), so nothing after it is touched.
  std::char_traits<char16_t>::move(lines_.text_.data() + to, line.data(), line.size());
  lines_.ends_.push_back(static_cast<std::uint32_t>(to + line.size()));
}

}  // namespace ardelink::detail
