#include "address_source.h"

#include <stdio.h>

#include <memory>
#include <utility>

#include "ardelink/lookups.h"

namespace ardelink::tool {

AddressSource::AddressSource(std::vector<std::string> addresses)
    : listed_(std::move(addresses)) {}

AddressSource::AddressSource(std::FILE* stream) : stream_(stream) {}

AddressSource::AddressSource(std::unique_ptr<AddressesInText> text) : text_(std::move(text)) {}

std::optional<std::string> AddressSource::NextLine() {
  // A byte at a time under one lock of the stream. A line is kept up to one
  // byte past the longest address, so that it still reads as too long; the
  // rest of a longer line is only looked at for whether it is blank.
  constexpr std::size_t kKept = kLongestAddressText + 1;
  flockfile(stream_);
  const std::unique_ptr<std::FILE, decltype(&funlockfile)> unlock(stream_, &funlockfile);
  while (!stream_ended_) {
    std::string line;
    std::size_t length = 0;  // the whole line's, without its LF
    bool blank = true;       // only blanks and tabs, a CR before the LF aside
    bool cr_last = false;
    for (int c; (c = getc_unlocked(stream_)) != '\n';) {
      if (c == EOF) {
        stream_ended_ = true;
        blank = blank && !cr_last;  // no line end: the CR is part of the line
        cr_last = false;
        break;
      }
      if (cr_last) blank = false;
      cr_last = c == '\r';
      if (!cr_last && c != ' ' && c != '\t') blank = false;
      if (line.size() <= kKept) line.push_back(static_cast<char>(c));
      ++length;
    }
    if (stream_ended_ && length == 0) break;
    if (cr_last) {
      --length;
      if (line.size() > length) line.resize(length);
    }
    if (blank) continue;
    if (line.size() > kKept) line.resize(kKept);
    return line;
  }
  return std::nullopt;
}

std::optional<NumberedAddress> AddressSource::Next() {
  const std::lock_guard lock(mutex_);
  std::optional<std::string> text;
  if (text_) {
    text = text_->Next();
  } else if (stream_ != nullptr) {
    text = NextLine();
  } else if (const std::size_t next = read_count_.load(); next < listed_.size()) {
    text = std::move(listed_[next]);
  }
  if (!text) return std::nullopt;
  return NumberedAddress{read_count_.fetch_add(1), std::move(*text)};
}

std::size_t AddressSource::read_count() const { return read_count_.load(); }

std::optional<std::size_t> AddressSource::total() const {
  if (stream_ != nullptr || text_) return std::nullopt;
  return listed_.size();
}

}  // namespace ardelink::tool
