#ifndef ARDELINK_HOST_AS_NUMBER_FINDER_H
#define ARDELINK_HOST_AS_NUMBER_FINDER_H

#include <functional>
#include <string>
#include <string_view>

namespace ardelink::tool {

// Finds AS numbers in any text fed in pieces of any size: "AS" (any case)
// and one to ten digits naming a number up to 4294967295, as a word of its
// own (no letter, digit or "_" before or after it: "AS2497," and
// "(as2497)" hold one, "MAS2497", "AS2497x" and "AS2497_1" none). Each is
// reported in its canonical text, "AS2497".
class AsNumberFinder {
 public:
  using Found = std::function<void(const std::string& as)>;

  explicit AsNumberFinder(Found found) : found_(std::move(found)) {}

  void Feed(std::string_view piece);
  // The text has ended.
  void Finish();

 private:
  void Take(char c);
  void EndWord();

  Found found_;
  // The word under way: its first characters (at most "AS" and eleven
  // digits, past which it can no longer be an AS number).
  std::string word_;
  bool in_word_ = false;
  bool spoiled_ = false;
};

}  // namespace ardelink::tool

#endif
