#ifndef ARDELINK_RDAP_JSON_BOUNDS_H
#define ARDELINK_RDAP_JSON_BOUNDS_H

#include <cstddef>
#include <string>
#include <string_view>

namespace ardelink::detail {

// What a registry's JSON may hold at most before it is read: real answers
// are a few kilobytes, nested a few levels.
inline constexpr std::size_t kLongestRdapBody = 1 << 20;
inline constexpr int kDeepestRdapNesting = 64;

// Why a body is not read: too long, or nested deeper than `deepest` (an
// opening bracket counted outside strings); empty when it may be.
std::string JsonBoundsProblem(std::string_view body, std::size_t longest = kLongestRdapBody,
                              int deepest = kDeepestRdapNesting);

}  // namespace ardelink::detail

#endif
