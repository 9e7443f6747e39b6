#ifndef ARDELINK_ADDRESS_DOTTED_QUAD_H
#define ARDELINK_ADDRESS_DOTTED_QUAD_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace ardelink::detail {

// A number 0-255 as an address part: one to three digits, no leading zero
// (a padded part reads as octal to some programs and decimal to others).
bool IsAddressPart(std::string_view digits);

// Exactly four address parts joined by dots, as a number (a*2^24 + ...).
std::optional<std::uint32_t> ParseDottedQuad(std::string_view text);

}  // namespace ardelink::detail

#endif
