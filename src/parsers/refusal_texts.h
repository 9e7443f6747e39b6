#ifndef ARDELINK_PARSERS_REFUSAL_TEXTS_H
#define ARDELINK_PARSERS_REFUSAL_TEXTS_H

#include <optional>

#include "platform/text.h"

namespace ardelink::detail {

class ReplyLines;

// The line of a reply that is the registry refusing to answer (access
// denied, too many queries or connections, a lookup of its own it could
// not make), trimmed; nothing for any other reply. Such a reply says
// nothing of who holds the address.
std::optional<Text> RefusalLine(const ReplyLines& lines);

}  // namespace ardelink::detail

#endif
