#include "transport/answer_lines.h"

#include "transport/reply_lines.h"
#include "transport/session.h"

namespace ardelink::detail {

void StoreReplyLines(Session& session, Text answer) {
  std::size_t line_ends = 0;  // LF, or CR LF: one or two units and bytes
  std::size_t line_count = 1;
  for (std::size_t i = 0; i < answer.size(); ++i) {
    if (answer[i] == u'\t') answer[i] = u' ';
    if (answer[i] == u'\n') {
      ++line_count;
      line_ends += i > 0 && answer[i - 1] == u'\r' ? 2 : 1;
    }
  }
  // Every line adds itself and one FeedChar to the transcript.
  session.ExpectLog({line_count, answer, line_ends});
  ReplyLines::Filler lines(session.reply_lines, std::move(answer), line_count);
  const TextView text = lines.text();
  // The trace and the transcript take the whole line before the list moves
  // it into place.
  auto store = [&](std::size_t start, std::size_t end) {
    const TextView line = text.substr(start, end - start);
    session.Trace(line);
    session.AppendLog(line);
    lines.Add(start, end);
  };
  std::size_t start = 0;
  for (std::size_t lf = text.find(u'\n'); lf != TextView::npos; lf = text.find(u'\n', start)) {
    std::size_t end = lf;
    if (end > start && text[end - 1] == u'\r') --end;
    store(start, end);
    start = lf + 1;
  }
  store(start, text.size());
}

}  // namespace ardelink::detail
