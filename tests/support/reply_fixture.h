#ifndef ARDELINK_TESTS_SUPPORT_REPLY_FIXTURE_H
#define ARDELINK_TESTS_SUPPORT_REPLY_FIXTURE_H

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "support/recording_session.h"
#include "support/test_data.h"

namespace ardelink::testing {

// The session the parser tests of a test program fill and run their parsers
// over, when they name no session of their own. Those tests run on one
// thread.
RecordingSession& ParserFixture();

// Gives another session the fixture's reply lines and results, for a parser
// run with settings of its own.
void CopyFixtureInto(detail::ParserSession& session);

// Puts the given lines (UTF-8) into the session's reply-line list, as an
// exchange would have left them.
void SetReplyLines(detail::Session& session, std::initializer_list<std::string_view> lines);
void SetReplyLines(std::initializer_list<std::string_view> lines);

// Splits a whole answer into reply lines the way the transport does (LF,
// one CR before it dropped, tabs as blanks) and stores them.
void SetReplyText(detail::Session& session, std::string_view utf8_answer);
void SetReplyText(std::string_view utf8_answer);

}  // namespace ardelink::testing

#endif
