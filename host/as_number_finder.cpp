/*
 * Runs a small state machine over the characters: Take grows word_ while it can still be an AS
 * number and marks it spoiled otherwise, and EndWord parses and reports what is left. The state
 * lasts between calls of Feed, so a word may be split over two pieces, and Finish is needed for
 * one that ends with the text.
 */
#include "as_number_finder.h"

#include "ardelink/as_number.h"

namespace ardelink::tool {
namespace {

bool IsWordCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// "AS" and eleven digits: one digit more than any AS number has.
constexpr std::size_t kLongestWatched = 13;

}  // namespace

void AsNumberFinder::Feed(std::string_view piece) {
  for (char c : piece) Take(c);
}

void AsNumberFinder::Finish() { EndWord(); }

void AsNumberFinder::Take(char c) {
  if (!IsWordCharacter(c)) {
    if (in_word_) EndWord();
    return;
  }
  if (!in_word_) {
    in_word_ = true;
    spoiled_ = false;
    word_.clear();
  } else if (spoiled_) {
    return;
  }
  const std::size_t at = word_.size();
  const bool fits = at == 0   ? (c == 'A' || c == 'a')
                    : at == 1 ? (c == 'S' || c == 's')
                              : (c >= '0' && c <= '9') && at < kLongestWatched;
  // In "MAS2497" the M fails at position 0, and the flag keeps the "AS2497" after it from counting
  // as a fresh word.
  if (!fits) {
    spoiled_ = true;
    return;
  }
  word_.push_back(c);
}

void AsNumberFinder::EndWord() {
  if (in_word_ && !spoiled_) {
    if (const auto as = AsNumber::Parse(word_)) found_(as->ToString());
  }
  in_word_ = false;
  spoiled_ = false;
  word_.clear();
}

}  // namespace ardelink::tool
