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
  if (characters_ + added > limit_) return;
  AppendUtf8(utf8_, entry);
  utf8_.append(feed_utf8_);
  characters_ += added;
}

void Transcript::Expect(std::size_t characters, std::size_t entries) {
  const std::size_t room = limit_ - std::min(limit_, characters_);
  const std::size_t wanted = characters + entries * feed_.size();
  const std::size_t needed = utf8_.size() + std::min(room, wanted);
  // Doubling as appends do, so many answers cost linear time; but never
  // far past the bound, so one large answer costs no more than it fills.
  if (needed > utf8_.capacity()) {
    utf8_.reserve(std::max(needed, std::min(2 * utf8_.capacity(), limit_)));
  }
}

void Transcript::clear() {
  utf8_.clear();
  // Give back the memory of an unusually large transcript.
  if (utf8_.capacity() > (std::size_t{1} << 20)) std::string().swap(utf8_);
  characters_ = 0;
}

}  // namespace ardelink::detail
