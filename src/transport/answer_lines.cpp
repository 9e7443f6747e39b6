#include "transport/answer_lines.h"

#include <algorithm>

#include "transport/reply_lines.h"
#include "transport/session.h"

namespace ardelink::detail {

void StoreReplyLines(Session& session, Text answer) {
  std::replace(answer.begin(), answer.end(), u'\t', u' ');
  const TextView text(answer);
  auto store = [&session](TextView line) {
    lstRecv().AddItem(line);
    session.Trace(line);
    session.AppendLog(line);
  };
  std::size_t start = 0;
  for (std::size_t lf = text.find(u'\n'); lf != TextView::npos; lf = text.find(u'\n', start)) {
    std::size_t end = lf;
    if (end > start && text[end - 1] == u'\r') --end;
    store(text.substr(start, end - start));
    start = lf + 1;
  }
  store(text.substr(start));
}

}  // namespace ardelink::detail
