/*
 * Reads a JPNIC reply about an AS number into the session's results. The reply counts only if it
 * has the AS information heading and the first number labelled from there on equals the one asked
 * for. Labels are matched in Japanese or English, and the name, organisation and contact fields
 * are filled only after that check.
 */
#include "parsers/autnum_parsers.h"
#include "parsers/autnum_reading.h"
#include "parsers/jpnic_busy.h"
#include "parsers/parser_session.h"
#include "platform/reading.h"
#include "transport/reply_lines.h"

namespace ardelink::detail {
namespace {

using namespace reading;

// The text after the label, trimmed, when the line holds it.
std::optional<TextView> Labelled(TextView line, TextView label) {
  // Positions count from 1, with 0 for no match: "[AS Number] 2497" matches at 1, and 1 + 11
  // starts the value just past the bracket.
  const std::size_t at = FindNoCase(line, label);
  if (at == 0) return std::nullopt;
  return Trim(TextFrom(line, at + label.size()));
}

// The labelled value of the first line that has either label.
std::optional<TextView> LabelledValue(const ReplyLines& lines, std::ptrdiff_t from,
                                      TextView japanese, TextView english) {
  for (std::ptrdiff_t i = from; i < lines.ListCount(); ++i) {
    const TextView line = lines.List(i);
    if (auto value = Labelled(line, japanese)) return value;
    if (auto value = Labelled(line, english)) return value;
  }
  return std::nullopt;
}

std::optional<TextView> LabelledValue(const ReplyLines& lines, std::ptrdiff_t from,
                                      TextView label) {
  return LabelledValue(lines, from, label, label);
}

std::ptrdiff_t AsInformationLine(const ReplyLines& lines) {
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    if (BeginsWith(lines.List(i), u"Autonomous System Information:")) return i;
  }
  return -1;
}

}  // namespace

JpnicAsOutcome ReadJpnicAsReply(ParserSession& session) {
  LookupResults& r = session.results;
  const std::optional<AsNumber> asked = StartAsReading(r);
  // Comes before the checks on the number and heading, so a busy server is reported as kBusy, not
  // as an empty answer.
  if (WaitIfJpnicBusy(session)) return JpnicAsOutcome::kBusy;
  const ReplyLines& lines = session.reply_lines;
  const std::ptrdiff_t head = AsInformationLine(lines);
  if (!asked || head < 0) return JpnicAsOutcome::kNothingHere;
  const auto number = LabelledValue(lines, head, u"[AS番号]", u"[AS Number]");
  // An unreadable number compares as an empty optional, so it never equals the asked one.
  if (!number || AsNumberOfText(*number) != asked) return JpnicAsOutcome::kNothingHere;

  // A missing label leaves its field empty and does not fail the reading.
  r.as_name = Text(LabelledValue(lines, head, u"[AS名]", u"[AS Name]").value_or(u""));
  r.organization_japanese = Text(LabelledValue(lines, head, u"[組織名]").value_or(u""));
  r.organization_name = Text(LabelledValue(lines, head, u"[Organization]").value_or(u""));
  r.abuse_mailbox = Text(LabelledValue(lines, head, u"[Abuse]").value_or(u""));
  r.country = u"JP";
  FinishFoundAs(session);
  return JpnicAsOutcome::kFound;
}

}  // namespace ardelink::detail
