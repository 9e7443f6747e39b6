#include "parsers/autnum_parsers.h"
#include "parsers/autnum_reading.h"
#include "parsers/parser_session.h"
#include "platform/reading.h"
#include "transport/reply_lines.h"

namespace ardelink::detail {
namespace {

using namespace reading;

// "Key   : value": the value when the line's key, blanks aside, is `key`.
std::optional<TextView> KeyedValue(TextView line, TextView key) {
  const std::size_t colon = Find(line, u':');
  if (colon == 0 || Trim(Before(line, colon)) != key) return std::nullopt;
  return Trim(TextFrom(line, colon + 1));
}

std::optional<TextView> FirstKeyed(const ReplyLines& lines, std::ptrdiff_t from, TextView key) {
  for (std::ptrdiff_t i = from; i < lines.ListCount(); ++i) {
    if (auto value = KeyedValue(lines.List(i), key)) return value;
  }
  return std::nullopt;
}

}  // namespace

// The English part of the reply is read: its keys are the same in every
// reply of today's layout.
bool ReadKisaAsReply(ParserSession& session) {
  LookupResults& r = session.results;
  const std::optional<AsNumber> asked = StartAsReading(r);
  if (!asked) return false;
  const ReplyLines& lines = session.reply_lines;
  std::ptrdiff_t head = -1;
  for (std::ptrdiff_t i = 0; i < lines.ListCount() && head < 0; ++i) {
    const auto number = KeyedValue(lines.List(i), u"AS Number");
    if (number && AsNumberOfText(*number) == asked) head = i;
  }
  if (head < 0) return false;
  r.as_name = Text(FirstKeyed(lines, head, u"AS Name").value_or(u""));
  r.organization_japanese = RemoveQuotes(FirstKeyed(lines, head, u"Organization Name").value_or(u""));
  r.organization_name = r.organization_japanese;
  r.abuse_mailbox = Text(FirstKeyed(lines, head, u"E-Mail").value_or(u""));
  r.country = u"KR";
  FinishFoundAs(session);
  return true;
}

}  // namespace ardelink::detail
