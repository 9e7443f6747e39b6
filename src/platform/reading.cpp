/*
 * Slices and searches UTF-16 text by 1-based position, turning each position into a 0-based index
 * inside the call. A search result of 0 means "not found", yet the slicing calls accept 0 too, so
 * callers must test for it first. The slices are views into the caller's text and are valid only
 * as long as it is; RemoveQuotes and ToUpper build new text.
 */
#include "platform/reading.h"

#include <algorithm>

namespace ardelink::detail::reading {
namespace {

// Each alphabet folds within its own width, so "Ａ" equals "ａ" but not "a".
char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + (u'a' - u'A'));
  if (c >= u'Ａ' && c <= u'Ｚ') return static_cast<char16_t>(c + (u'ａ' - u'Ａ'));
  return c;
}

char16_t Upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - (u'a' - u'A'));
  if (c >= u'ａ' && c <= u'ｚ') return static_cast<char16_t>(c - (u'ａ' - u'Ａ'));
  return c;
}

}  // namespace

bool BeginsWith(TextView line, TextView marker) { return line.starts_with(marker); }

bool EndsWith(TextView text, char16_t c) { return !text.empty() && text.back() == c; }

TextView TextFrom(TextView text, std::size_t p) {
  if (p == 0) p = 1;
  // substr throws when its start lies beyond the end, so such positions must return here.
  if (p > text.size()) return {};
  return text.substr(p - 1);
}

TextView Mid(TextView text, std::size_t p, std::size_t n) {
  return TextFrom(text, p).substr(0, n);
}

TextView Before(TextView text, std::size_t p) {
  // At p = 0 the unsigned p - 1 would wrap round and select the whole text.
  if (p <= 1) return {};
  return text.substr(0, std::min(text.size(), p - 1));
}

TextView Trim(TextView text) {
  std::size_t first = text.find_first_not_of(u' ');
  if (first == TextView::npos) return {};
  std::size_t last = text.find_last_not_of(u' ');
  return text.substr(first, last - first + 1);
}

Text RemoveQuotes(TextView text) {
  Text out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c != u'"') out.push_back(c);
  }
  return out;
}

std::size_t Find(TextView text, TextView needle, std::size_t p) {
  if (p == 0) p = 1;
  // Position size + 1 is let through, so an empty needle is found at the very end: "abc" with p =
  // 4 gives 4.
  if (p > text.size() + 1) return 0;
  std::size_t at = text.find(needle, p - 1);
  return at == TextView::npos ? 0 : at + 1;
}

std::size_t Find(TextView text, char16_t c, std::size_t p) {
  return Find(text, TextView(&c, 1), p);
}

std::size_t FindNoCase(TextView text, TextView needle, std::size_t p) {
  if (p == 0) p = 1;
  if (p > text.size() + 1) return 0;
  auto equal = [](char16_t a, char16_t b) { return FoldCase(a) == FoldCase(b); };
  auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(p - 1), text.end(),
                        needle.begin(), needle.end(), equal);
  // For an empty needle, end() can be a match rather than a failure, which keeps the result equal
  // to Find's.
  if (it == text.end() && !needle.empty()) return 0;
  return static_cast<std::size_t>(it - text.begin()) + 1;
}

std::size_t FindLastBefore(TextView text, char16_t c, std::size_t p) {
  if (p <= 1) return 0;
  // The cut excludes position p itself: in "a:b:c" with p = 4 only "a:b" is searched, giving 2.
  std::size_t limit = std::min(text.size(), p - 1);
  std::size_t at = text.substr(0, limit).rfind(c);
  return at == TextView::npos ? 0 : at + 1;
}

Text ToUpper(TextView text) {
  Text out(text);
  std::transform(out.begin(), out.end(), out.begin(), Upper);
  return out;
}

}  // namespace ardelink::detail::reading
