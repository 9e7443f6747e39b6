#ifndef ARDELINK_SERVE_ADDRESS_LIST_H
#define ARDELINK_SERVE_ADDRESS_LIST_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ardelink::tool::serve {

struct AddressListBounds {
  std::size_t items = 10000;
  std::size_t text_bytes = 255;  // far beyond any address's text
};

// A batch's body: a JSON array of texts, or the error that says what is
// wrong with it.
struct AddressList {
  std::vector<std::string> addresses;
  std::string error;  // empty: the body is good
};

// Reads the array as the parser goes, without a document of it: reading
// stops at the first nesting, other value or item over the bounds, so a
// body costs little more than its own bytes.
AddressList ReadAddressList(std::string_view body, const AddressListBounds& bounds);

}  // namespace ardelink::tool::serve

#endif
