#ifndef ARDELINK_PLATFORM_CP932_CHARACTERS_H
#define ARDELINK_PLATFORM_CP932_CHARACTERS_H

#include <cstdint>

#include "platform/cp932_tables.h"

namespace ardelink::detail {

// The compiled-in code page 932, for the code page module and for tables
// built from it at compile time.

// The character of a byte on its own; cp932::kLeadByte for the first byte
// of a pair, cp932::kNoCharacter for a byte without one.
constexpr char16_t Cp932Single(std::uint8_t byte) { return cp932::kSingle[byte]; }

// The character of a lead byte and a second byte; cp932::kNoCharacter when
// the first byte is no lead byte or the pair has no character.
constexpr char16_t Cp932Pair(std::uint8_t lead, std::uint8_t trail) {
  const unsigned row = cp932::kLeadRow[lead];
  return row == 0 ? cp932::kNoCharacter : cp932::kPairs[row - 1][trail];
}

// The code of a UTF-16 unit: one byte below 0x100, else lead byte and
// second byte; cp932::kNoCode for a unit without one.
constexpr std::uint16_t Cp932Code(char16_t unit) {
  return cp932::kCodes[cp932::kCodeBlock[unit >> 8]][unit & 0xFF];
}

}  // namespace ardelink::detail

#endif
