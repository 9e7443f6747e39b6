#ifndef ARDELINK_TESTS_SUPPORT_REPLY_FIXTURE_H
#define ARDELINK_TESTS_SUPPORT_REPLY_FIXTURE_H

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "support/test_data.h"

namespace ardelink::testing {

// Puts the given lines (UTF-8) into the calling thread's reply-line list,
// as an exchange would have left them.
void SetReplyLines(std::initializer_list<std::string_view> lines);

// Splits a whole answer into reply lines the way the transport does (LF,
// one CR before it dropped, tabs as blanks) and stores them.
void SetReplyText(std::string_view utf8_answer);

}  // namespace ardelink::testing

#endif
