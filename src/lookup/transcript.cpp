#include "lookup/transcript.h"

#include <algorithm>

#include "platform/codepage.h"

namespace ardelink::detail {
namespace {

void AppendUtf8(std::string& out, TextView text) {
  // Reply lines are mostly ASCII: no temporary for them.
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) {
    out.append(text.begin(), text.end());
  } else {
    out.append(EncodeUtf8(text));
  }
}

}  // namespace

void Transcript::SetFeed(TextView feed) {
  std::string utf8 = EncodeUtf8(feed);
  feed_ = Text(feed);
  feed_utf8_ = std::move(utf8);
}

void Transcript::Append(TextView entry) {
  const std::size_t added = entry.size() + feed_.size();
  if (characters_ + added > limit_) {
    cut_ = limit_ != 0;
    return;
  }
  AppendUtf8(utf8_, entry);
  utf8_.append(feed_utf8_);
  characters_ += added;
}

void Transcript::Expect(std::size_t entries, std::size_t characters, std::size_t utf8_bytes) {
  // The entries that follow an answer (the close, the next banners) fit
  // too, so that they do not copy a large transcript once more.
  constexpr std::size_t kAfterAnswer = 512;
  const std::size_t room = limit_ - std::min(limit_, characters_);
  std::size_t wanted = utf8_bytes + entries * feed_utf8_.size();
  // Cut short by the bound: at most three bytes a unit get in.
  if (characters + entries * feed_.size() > room) wanted = std::min(wanted, 3 * room);
  const std::size_t needed = utf8_.size() + wanted + kAfterAnswer;
  // Exactly that for one answer, but doubling when that is more, so that
  // many answers cost linear time.
  if (needed > utf8_.capacity()) {
    utf8_.reserve(std::max(needed, std::min(2 * utf8_.capacity(), 3 * limit_)));
  }
}

void Transcript::clear() {
  utf8_.clear();
  // Give back the memory of an unusually large transcript.
  if (utf8_.capacity() > (std::size_t{1} << 20)) std::string().swap(utf8_);
  characters_ = 0;
  cut_ = false;
}

}  // namespace ardelink::detail
