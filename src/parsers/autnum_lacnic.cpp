#include "parsers/autnum_parsers.h"
#include "parsers/autnum_reading.h"
#include "parsers/parser_session.h"
#include "platform/reading.h"
#include "transport/reply_lines.h"

namespace ardelink::detail {
namespace {

using namespace reading;

// The e-mail of the contact object with the handle.
Text ContactMail(const ReplyLines& lines, TextView handle) {
  if (handle.empty()) return Text();
  const std::ptrdiff_t at = FindAttribute(lines, u"nic-hdl:", handle);
  if (at < 0) return Text();
  return Text(FirstValue(lines, at, ObjectEnd(lines, at), u"e-mail:").value_or(u""));
}

}  // namespace

bool ReadLacnicAsReply(ParserSession& session) {
  LookupResults& r = session.results;
  const std::optional<AsNumber> asked = StartAsReading(r);
  if (!asked) return false;
  const ReplyLines& lines = session.reply_lines;
  const auto [head, end] = AutNumObject(lines, *asked);
  if (head < 0) return false;
  const auto owner = FirstValue(lines, head, end, u"owner:");
  if (!owner) return false;

  r.organization_japanese = RemoveQuotes(*owner);
  r.organization_name = r.organization_japanese;
  r.as_name.clear();
  r.country = Text(FirstValue(lines, head, end, u"country:").value_or(u""));
  r.abuse_mailbox = ContactMail(lines, FirstValue(lines, head, end, u"abuse-c:").value_or(u""));
  FinishFoundAs(session);
  return true;
}

}  // namespace ardelink::detail
