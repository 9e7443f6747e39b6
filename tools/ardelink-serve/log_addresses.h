#ifndef ARDELINK_SERVE_LOG_ADDRESSES_H
#define ARDELINK_SERVE_LOG_ADDRESSES_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ardelink::tool::serve {

// The addresses of a pasted text (a log), or the error that says what is
// wrong with the body.
struct LogAddresses {
  std::vector<std::string> addresses;  // distinct, in the order of the text
  bool more = false;                   // the text holds more than the limit
  std::string error;                   // empty: the body is good
};

// A body {"text": "..."}: the distinct addresses the library's extraction
// finds in the text, in their canonical form, at most `limit` of them; with
// AS numbers, the "AS2497" words too (within a line, after its addresses).
LogAddresses ReadLogAddresses(std::string_view body, std::size_t limit,
                              bool with_as_numbers = false);

}  // namespace ardelink::tool::serve

#endif
