#ifndef ARDELINK_TRANSPORT_JIS_DECODING_H
#define ARDELINK_TRANSPORT_JIS_DECODING_H

#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace ardelink::detail {

// Turns ISO-2022-JP text into plain text: ESC $ B and ESC $ @ switch to
// two-byte JIS X 0208, ESC ( B and ESC ( J back to one byte, and a line end
// returns to one byte too. Any other ESC is kept as a character.
Text DecodeJisText(TextView text);

// The same for bytes of 7 bits, each the character of its code: what
// DecodeJisText gives for their code page 932 decoding.
Text DecodeJisBytes(std::string_view bytes);

// Replaces a JIS X 0208 row and cell byte by the two Shift_JIS bytes of the
// same character, or by 0 and 0 when they are out of range.
void JisToSjis(std::uint8_t& j1, std::uint8_t& j2);

}  // namespace ardelink::detail

#endif
