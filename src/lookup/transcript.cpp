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
  const std::size_t bytes = std::min(room, wanted);
  if (bytes > utf8_.capacity() - utf8_.size()) utf8_.reserve(utf8_.size() + bytes);
}

void Transcript::clear() {
  utf8_.clear();
  characters_ = 0;
}

}  // namespace ardelink::detail
