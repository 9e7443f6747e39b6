#include "transport/answer_lines.h"

#include <algorithm>

#include "transport/reply_lines.h"
#include "transport/session.h"

namespace ardelink::detail {

void StoreReplyLines(Session& session, Text answer) {
  std::replace(answer.begin(), answer.end(), u'\t', u' ');
  const auto line_count = static_cast<std::size_t>(std::count(answer.begin(), answer.end(), u'\n')) + 1;
  // Every line adds itself and one FeedChar to the transcript.
  session.ExpectLog(answer.size() - (line_count - 1), line_count);
  ReplyLines::Filler lines(lstRecv(), std::move(answer), line_count);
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
