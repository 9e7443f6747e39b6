#ifndef ARDELINK_HOST_TRIMMED_TEXT_H
#define ARDELINK_HOST_TRIMMED_TEXT_H

#include <string_view>

namespace ardelink::tool {

// A registry value without the blanks around it: some registries pad their
// fields ("CANTV Servicios, Venezuela "), and a user's address list may
// carry them too. The transcript keeps them, as it is what was sent.
constexpr std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace ardelink::tool

#endif
