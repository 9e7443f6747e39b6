#ifndef ARDELINK_HOST_ADDRESS_SOURCE_H
#define ARDELINK_HOST_ADDRESS_SOURCE_H

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "addresses_in_text.h"

namespace ardelink::tool {

struct NumberedAddress {
  std::size_t index;  // 0-based position in the input
  std::string text;
};

// The addresses of a run, handed out one at a time to whichever worker asks,
// numbered in input order. The command line's list, the lines of a stream,
// or the addresses found in text; a stream or text is read lazily, so that
// a pipe's first answers come before its end.
class AddressSource {
 public:
  explicit AddressSource(std::vector<std::string> addresses);
  // Lines of `stream`: the line end (LF, and a CR just before it) is
  // removed and nothing else; lines that are empty or hold only blanks and
  // tabs are skipped. A line longer than the longest address is kept only
  // up to one byte past it, so memory stays bounded whatever comes in.
  explicit AddressSource(std::FILE* stream);
  // The distinct addresses found in any text (--extract).
  explicit AddressSource(std::unique_ptr<AddressesInText> text);

  // The next address, or nothing once the input is used up. Thread-safe.
  std::optional<NumberedAddress> Next();

  // How many addresses have been handed out so far. Thread-safe, and does
  // not wait for a worker that is reading the stream.
  std::size_t read_count() const;
  // The whole count when known in advance (a command-line list).
  std::optional<std::size_t> total() const;

 private:
  std::optional<std::string> NextLine();

  mutable std::mutex mutex_;
  std::vector<std::string> listed_;
  std::FILE* stream_ = nullptr;
  std::unique_ptr<AddressesInText> text_;
  bool stream_ended_ = false;
  std::atomic<std::size_t> read_count_ = 0;
};

}  // namespace ardelink::tool

#endif
