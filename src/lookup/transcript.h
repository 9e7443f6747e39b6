#ifndef ARDELINK_LOOKUP_TRANSCRIPT_H
#define ARDELINK_LOOKUP_TRANSCRIPT_H

#include <cstddef>
#include <string>

#include "platform/text.h"

namespace ardelink::detail {

// WhoisLogs: entries one after another, each followed by the feed, within a
// bound counted in characters (UTF-16 units). Kept in UTF-8, the form the
// host reads, so that an answer of plain text costs one byte a character.
class Transcript {
 public:
  explicit Transcript(std::size_t limit) : limit_(limit) {}

  void SetFeed(TextView feed);
  const Text& feed() const { return feed_; }

  // entry + feed, or nothing when that would pass the bound (and the
  // transcript is cut).
  void Append(TextView entry);
  // Makes room once for `entries` entries of `characters` characters and
  // `utf8_bytes` bytes in all, as far as the bound lets them in.
  void Expect(std::size_t entries, std::size_t characters, std::size_t utf8_bytes);

  void clear();
  // A bound of 0: nothing is ever kept, and nothing need be counted for it.
  bool keeps_none() const { return limit_ == 0; }
  // Whether an entry was left out for the bound since the last clear(). A
  // bound of 0 keeps none by design, so nothing is ever cut there.
  bool cut() const { return cut_; }
  bool empty() const { return utf8_.empty(); }
  std::size_t characters() const { return characters_; }
  const std::string& utf8() const { return utf8_; }

 private:
  std::size_t limit_;
  Text feed_ = u"<br>";
  std::string feed_utf8_ = "<br>";
  std::string utf8_;
  std::size_t characters_ = 0;
  bool cut_ = false;
};

}  // namespace ardelink::detail

#endif
