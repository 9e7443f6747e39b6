/*
 * Turns UTF-8 text into a session's reply lines for a parser to read, by default in one session
 * that the whole program shares, so its contents last from one test to the next until replaced.
 */
#include "support/reply_fixture.h"

#include "platform/codepage.h"
#include "transport/answer_lines.h"
#include "transport/reply_lines.h"

namespace ardelink::testing {

RecordingSession& ParserFixture() {
  static RecordingSession session;
  return session;
}

void CopyFixtureInto(detail::ParserSession& session) {
  session.reply_lines = ParserFixture().reply_lines;
  session.results = ParserFixture().results;
}

void SetReplyLines(detail::Session& session, std::initializer_list<std::string_view> lines) {
  auto& list = session.reply_lines;
  // Earlier lines go first, so an empty `lines` leaves an empty list; `results` is not touched
  // here.
  list.Clear();
  for (std::string_view line : lines) list.AddItem(detail::DecodeUtf8(line));
}

void SetReplyLines(std::initializer_list<std::string_view> lines) {
  SetReplyLines(ParserFixture(), lines);
}

void SetReplyText(detail::Session& session, std::string_view utf8_answer) {
  session.reply_lines.Clear();
  // The answer is split by a quiet session, then its lines handed over.
  RecordingSession quiet({}, /*file_log=*/false);
  detail::StoreReplyLines(quiet, detail::DecodeUtf8(utf8_answer));
  // Only the lines cross over: `quiet` takes the emptied list and is destroyed on return with
  // anything else the splitting left in it.
  std::swap(session.reply_lines, quiet.reply_lines);
}

void SetReplyText(std::string_view utf8_answer) { SetReplyText(ParserFixture(), utf8_answer); }

}  // namespace ardelink::testing
