#ifndef ARDELINK_ADDRESS_EXTRACTOR_H
#define ARDELINK_ADDRESS_EXTRACTOR_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ardelink/export.h"

namespace ardelink {

// Finds the IPv4 addresses in any text (a web server or firewall log, say),
// fed in pieces of any size; memory stays the same however long a line is.
//
// An address is four numbers 0-255 without leading zeros joined by dots,
// not part of a longer token: the letters, digits, "_" and the dots between
// them around it ("a1.2.3.4", "1.2.3.4.5" and "1.2.3.4x" hold none). A dot
// followed by anything else ends a sentence, not a token ("from 1.2.3.4.").
// An address right after a "/" that follows a letter or digit is a product
// version ("Chrome/120.0.0.0") and is skipped. Bytes above 0x7F separate
// tokens, so an address next to Japanese text is found.
class ARDELINK_API AddressExtractor {
 public:
  // Called with each address found, in the order of the text, repeats
  // included.
  using Found = std::function<void(const std::string& address)>;

  explicit AddressExtractor(Found found);

  void Feed(std::string_view piece);
  // The text has ended.
  void Finish();

 private:
  void Take(char c);
  void Append(char c);
  void EndToken();

  Found found_;
  std::string token_;  // at most the 15 characters of an address
  bool in_token_ = false;
  bool spoiled_ = false;      // the token can no longer be an address
  bool pending_dot_ = false;  // a dot that joins only if a word character follows
  char before_[2] = {' ', ' '};  // the two characters before the current one
};

// Every address of a whole text, in order, repeats included.
ARDELINK_API std::vector<std::string> ExtractAddresses(std::string_view text);

}  // namespace ardelink

#endif
