#ifndef ARDELINK_PLATFORM_TEXT_H
#define ARDELINK_PLATFORM_TEXT_H

#include <string>
#include <string_view>

namespace ardelink::detail {

// Text inside the component: one UTF-16 unit a character, which holds every
// character of code page 932 exactly.
using Text = std::u16string;
using TextView = std::u16string_view;

}  // namespace ardelink::detail

#endif
