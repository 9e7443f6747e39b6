/*
 * Replaces the reply-line list, either with lines given one by one or with a whole answer sent
 * through the transport's own splitter, which runs against a session that keeps no log file.
 */
#include "support/reply_fixture.h"

#include "platform/codepage.h"
#include "support/recording_session.h"
#include "transport/answer_lines.h"
#include "transport/reply_lines.h"

namespace ardelink::testing {

void SetReplyLines(std::initializer_list<std::string_view> lines) {
  auto& list = detail::lstRecv();
  list.Clear();
  for (std::string_view line : lines) list.AddItem(detail::DecodeUtf8(line));
}

void SetReplyText(std::string_view utf8_answer) {
  detail::lstRecv().Clear();
  RecordingSession quiet({}, /*file_log=*/false);
  detail::StoreReplyLines(quiet, detail::DecodeUtf8(utf8_answer));
}

}  // namespace ardelink::testing
