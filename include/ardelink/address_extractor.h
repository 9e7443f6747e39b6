#ifndef ARDELINK_ADDRESS_EXTRACTOR_H
#define ARDELINK_ADDRESS_EXTRACTOR_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ardelink/export.h"

namespace ardelink {

// Finds the IPv4 and IPv6 addresses in any text (a web server or firewall
// log, say), fed in pieces of any size; memory stays the same however long
// a line is. Each address is reported in its canonical text, so one
// address written two ways ("2001:DB8::1", "2001:db8:0::1") reads the same.
//
// IPv4: four numbers 0-255 without leading zeros joined by dots, not part
// of a longer token: the letters, digits, "_" and the dots between them
// around it ("a1.2.3.4", "1.2.3.4.5" and "1.2.3.4x" hold none). A dot
// followed by anything else ends a sentence, not a token ("from 1.2.3.4.").
// An address right after a "/" that follows a letter or digit is a product
// version ("Chrome/120.0.0.0") and is skipped. Bytes above 0x7F separate
// tokens, so an address next to Japanese text is found.
//
// IPv6: a run of hexadecimal digits and colons (with a dotted IPv4 tail at
// most) that is a whole address of any text form, bare or in brackets
// ("[2001:db8::1]:443"); the same tokens, dots and bytes above 0x7F bound it
// as an IPv4 address. A single colon after it is punctuation ("from
// 2001:db8::1: ..."), and so is a colon after a word of letters, one past
// "f" at least ("client:2001:db8::1"; "x2001:db8::1" holds none). A "%" ends it, so "fe80::1%eth0" gives
// fe80::1: the zone names an interface of the machine that wrote the log.
// Runs that only look like one are skipped: times ("12:34:56"), hardware
// addresses (every group of two digits and no "::"), names without a
// decimal digit ("std::string", "dead::beef", a lone "::"), and a dotted
// tail with leading zeros. An IPv4-mapped address (::ffff:192.0.2.1) is its
// IPv4 address; an IPv4 address inside an IPv6 one is not reported apart.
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
  // The dotted token an IPv4 address is read from.
  void Take(char c, char before, char before_that);
  void Append(char c);
  void EndToken();
  // The run of hexadecimal digits, colons and dots an IPv6 address is read
  // from; it spans every IPv4 token inside it.
  void TakeInRun(char c);
  void StartRun();
  void AppendToRun(char c);
  void SpoilRun();
  void EndRun();
  void ReportHeld();

  Found found_;
  std::string token_;  // at most the 15 characters of an address
  bool in_token_ = false;
  bool spoiled_ = false;      // the token can no longer be an address
  bool pending_dot_ = false;  // a dot that joins only if a word character follows
  char last_[2] = {' ', ' '};  // the last two characters fed, the latest last

  std::string run_;  // at most the 45 characters of an address and a colon
  bool in_run_ = false;
  bool run_spoiled_ = false;
  bool run_pending_dot_ = false;
  bool run_has_colon_ = false;
  bool run_has_dot_ = false;
  // Before any colon: a letter past "f" or "_", a digit. A word of letters
  // and a colon label what follows ("client:2001:db8::1").
  bool run_is_word_ = false;
  bool run_has_digit_ = false;
  // The IPv4 address that ends the current run, reported on the same
  // character once the run proves not to be an IPv6 address; empty if none.
  std::string held_;
};

// Every address of a whole text, in order, repeats included.
ARDELINK_API std::vector<std::string> ExtractAddresses(std::string_view text);

}  // namespace ardelink

#endif
