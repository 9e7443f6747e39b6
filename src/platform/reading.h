#ifndef ARDELINK_PLATFORM_READING_H
#define ARDELINK_PLATFORM_READING_H

#include <cstddef>
#include <span>

#include "platform/text.h"

// The rules by which the parsers read reply lines and the address notations
// read their texts. Positions are 1-based and count characters; a position
// past the end reads as empty. No parser indexes a line by hand.
namespace ardelink::detail::reading {

// The line's first characters equal the marker exactly (a shorter line does
// not begin with it).
bool BeginsWith(TextView line, TextView marker);

// A text ends with c when its last character is c; an empty text ends with
// nothing.
bool EndsWith(TextView text, char16_t c);

// Everything from position p to the end; empty when the text is shorter.
TextView TextFrom(TextView text, std::size_t p);

// At most n characters starting at position p.
TextView Mid(TextView text, std::size_t p, std::size_t n);

// The characters before position p (positions 1 to p - 1).
TextView Before(TextView text, std::size_t p);

// Blanks (U+0020) removed at both ends, nothing else.
TextView Trim(TextView text);

// Every U+0022 deleted, wherever it stands.
Text RemoveQuotes(TextView text);

// 1-based position of the first occurrence of `needle` that begins at or
// after p, or 0 when there is none.
std::size_t Find(TextView text, TextView needle, std::size_t p = 1);
std::size_t Find(TextView text, char16_t c, std::size_t p = 1);

// The same, without regard to the case of Latin letters.
std::size_t FindNoCase(TextView text, TextView needle, std::size_t p = 1);

// 1-based position of the last occurrence of c that begins before position
// p, or 0 when there is none.
std::size_t FindLastBefore(TextView text, char16_t c, std::size_t p);

// Latin letters in upper case.
Text ToUpper(TextView text);

}  // namespace ardelink::detail::reading

#endif
