#ifndef ARDELINK_PLATFORM_CODEPAGE_H
#define ARDELINK_PLATFORM_CODEPAGE_H

#include <string>
#include <string_view>

#include "platform/text.h"

namespace ardelink::detail {

// Code page 932 (Shift_JIS as Windows has it), the code page of everything
// exchanged with servers and written to the trace file.

// An invalid or cut-off byte becomes U+FFFD; decoding goes on at the next byte.
Text DecodeCp932(std::string_view bytes);

// A character code page 932 cannot hold becomes "?".
std::string EncodeCp932(TextView text);

// Bytes the character takes in code page 932: 1 or 2. A character it cannot
// hold is written as "?", so it takes 1.
int Cp932ByteLength(char16_t c);

// UTF-8, the encoding of the public API. Invalid bytes decode to U+FFFD.
Text DecodeUtf8(std::string_view bytes);
std::string EncodeUtf8(TextView text);

// Bytes EncodeUtf8 gives for the text.
std::size_t Utf8Length(TextView text);

// True when no byte is above 0x7F.
bool IsSevenBit(std::string_view bytes);

// True when the bytes are well-formed UTF-8 and hold at least one byte above
// 0x7F: such an answer is read as UTF-8 rather than code page 932.
bool IsUtf8WithHighByte(std::string_view bytes);

}  // namespace ardelink::detail

#endif
