#ifndef ARDELINK_TOOLS_ADDRESS_CHECK_H
#define ARDELINK_TOOLS_ADDRESS_CHECK_H

#include <cstddef>
#include <optional>
#include <string_view>

namespace ardelink::tool {

// The longest address text the tool takes, in bytes; a longer line of
// standard input is not kept beyond this and one byte more.
inline constexpr std::size_t kLongestAddress = 4096;

// The status of an address the tool does not send anywhere.
inline constexpr std::string_view kInvalidAddress = "Invalid Address";

// The address to look up: four decimal numbers from 0 to 255 joined by
// dots, with the blanks and tabs around it removed. Nothing for any other
// text, or one longer than kLongestAddress.
std::optional<std::string_view> CheckedAddress(std::string_view text);

}  // namespace ardelink::tool

#endif
