#ifndef ARDELINK_HOST_ADDRESSES_IN_TEXT_H
#define ARDELINK_HOST_ADDRESSES_IN_TEXT_H

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "ardelink/address_extractor.h"
#include "as_number_finder.h"

namespace ardelink::tool {

// The distinct IPv4 and IPv6 addresses of any text (a log), in the order
// first seen, read from several files one after the other in bounded
// pieces. Each comes in its canonical text, so an address written two ways
// ("2001:DB8::1", "2001:db8:0::1") is one. With AS numbers, the "AS2497"
// words of the text come too (within one line, after its addresses). Only
// what was seen so far is remembered, not the text.
class AddressesInText {
 public:
  // A file to read: its descriptor, open for reading, and its name for
  // messages ("standard input" for descriptor 0).
  struct Input {
    int descriptor;
    std::string name;
  };

  // Opens every file for reading before anything is looked up; the message
  // of the first that cannot be read otherwise.
  // "-" is standard input, and so is an empty list.
  static std::variant<std::unique_ptr<AddressesInText>, std::string> Open(
      const std::vector<std::string>& paths, bool with_as_numbers = false);

  ~AddressesInText();
  AddressesInText(const AddressesInText&) = delete;
  AddressesInText& operator=(const AddressesInText&) = delete;

  // The next address not seen before, or nothing once every file is read.
  // Not thread-safe: the caller holds a lock.
  std::optional<std::string> Next();

  // Why a file stopped before its end (the run goes on with the next one);
  // empty when every file was read whole.
  const std::string& read_error() const { return read_error_; }

 private:
  AddressesInText(std::vector<Input> inputs, bool with_as_numbers);
  bool ReadMore();
  void Found(const std::string& text);

  std::vector<Input> inputs_;
  std::size_t current_ = 0;
  std::unordered_set<std::string> seen_;  // canonical texts
  std::deque<std::string> ready_;
  std::unique_ptr<AddressExtractor> extractor_;  // of the current file; points into this object
  bool with_as_numbers_ = false;
  std::unique_ptr<AsNumberFinder> as_finder_;  // the same, for AS numbers
  std::string read_error_;
};

}  // namespace ardelink::tool

#endif
