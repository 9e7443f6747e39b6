// The split of a whole answer into reply lines, checked against a plain
// unit-by-unit reading of the same answer: one line per LF plus the rest,
// no line holding an LF or a tab, one CR before each LF dropped, the list
// keeping each line up to its first NUL, the trace and the transcript
// keeping it whole.
#include <cstddef>
#include <vector>

#include "support/recording_session.h"
#include "transport/answer_lines.h"
#include "transport/reply_lines.h"

namespace {

using ardelink::detail::Text;
using ardelink::detail::TextView;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<Text> ExpectedLines(const Text& answer) {
  std::vector<Text> lines(1);
  for (char16_t unit : answer) {
    if (unit == u'\n') {
      if (!lines.back().empty() && lines.back().back() == u'\r') lines.back().pop_back();
      lines.emplace_back();
    } else {
      lines.back().push_back(unit == u'\t' ? u' ' : unit);
    }
  }
  return lines;
}

void CheckSplit(const Text& answer) {
  using namespace ardelink::detail;
  static ardelink::testing::RecordingSession session;  // FileLog on: the trace is kept
  session.trace.clear();
  session.logs.clear();
  session.reply_lines.Clear();

  StoreReplyLines(session, answer);

  const std::vector<Text> expected = ExpectedLines(answer);
  const ReplyLines& lines = session.reply_lines;
  Require(lines.ListCount() == static_cast<std::ptrdiff_t>(expected.size()));
  Require(session.trace == expected);
  Text logs;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const TextView line = lines.List(static_cast<std::ptrdiff_t>(i));
    Require(line.find(u'\n') == TextView::npos);
    Require(line.find(u'\t') == TextView::npos);
    Require(line == TextView(expected[i]).substr(0, expected[i].find(u'\0')));
    logs += expected[i];
    logs += session.feed;
  }
  Require(session.logs == logs);
  Require(lines.List(-1).empty() && lines.List(lines.ListCount()).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes as units, as a decoded single-byte answer reads...
  CheckSplit(Text(data, data + size));
  // ...and pairs of bytes as any UTF-16 unit, NUL and lone CR included.
  Text units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  CheckSplit(units);
  return 0;
}
