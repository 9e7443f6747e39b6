#include "parsers/autnum_reading.h"

#include <string>

#include "parsers/parser_session.h"
#include "platform/reading.h"
#include "transport/reply_lines.h"

namespace ardelink::detail {

using namespace reading;

std::optional<AsNumber> AsNumberOfText(TextView text) {
  const TextView trimmed = Trim(text);
  std::string ascii;
  for (char16_t c : trimmed) {
    if (c > 0x7f) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  return AsNumber::Parse(ascii, AsNumber::Bare::kTaken);
}

std::optional<AsNumber> StartAsReading(LookupResults& results) {
  results.logged_address = results.asked_address;
  return AsNumberOfText(results.asked_address);
}

std::optional<TextView> AttributeValue(TextView line, TextView key) {
  if (!BeginsWith(line, key)) return std::nullopt;
  return Trim(TextFrom(line, key.size() + 1));
}

std::ptrdiff_t ObjectEnd(const ReplyLines& lines, std::ptrdiff_t head) {
  std::ptrdiff_t i = head < 0 ? 0 : head;
  while (i < lines.ListCount() && !Trim(lines.List(i)).empty()) ++i;
  return i;
}

std::optional<TextView> FirstValue(const ReplyLines& lines, std::ptrdiff_t from, std::ptrdiff_t to,
                                   TextView key) {
  for (std::ptrdiff_t i = from < 0 ? 0 : from; i < to && i < lines.ListCount(); ++i) {
    if (const auto value = AttributeValue(lines.List(i), key)) return value;
  }
  return std::nullopt;
}

std::ptrdiff_t FindAttribute(const ReplyLines& lines, TextView key, TextView value,
                             std::ptrdiff_t from) {
  for (std::ptrdiff_t i = from < 0 ? 0 : from; i < lines.ListCount(); ++i) {
    const auto found = AttributeValue(lines.List(i), key);
    if (found && *found == value) return i;
  }
  return -1;
}

std::ptrdiff_t FindAsLine(const ReplyLines& lines, TextView key, AsNumber as) {
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    const auto value = AttributeValue(lines.List(i), key);
    if (value && AsNumberOfText(*value) == as) return i;
  }
  return -1;
}

ObjectLines ObjectOf(const ReplyLines& lines, TextView key, TextView handle) {
  if (handle.empty()) return {};
  const std::ptrdiff_t head = FindAttribute(lines, key, handle);
  if (head < 0) return {};
  return {head, ObjectEnd(lines, head)};
}

ObjectLines AutNumObject(const ReplyLines& lines, AsNumber as) {
  const std::ptrdiff_t head = FindAsLine(lines, u"aut-num:", as);
  if (head < 0) return {};
  return {head, ObjectEnd(lines, head)};
}

std::optional<Text> AbuseContactLine(const ReplyLines& lines) {
  constexpr TextView kHead = u"% Abuse contact for '";
  constexpr TextView kIs = u"' is '";
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    const TextView line = lines.List(i);
    if (!BeginsWith(line, kHead)) continue;
    const std::size_t is = Find(line, kIs, kHead.size() + 1);
    if (is == 0) continue;
    const std::size_t from = is + kIs.size();
    const std::size_t close = Find(line, u'\'', from);
    if (close <= from) continue;
    return Text(Mid(line, from, close - from));
  }
  return std::nullopt;
}

void FinishFoundAs(ParserSession& session) {
  LookupResults& r = session.results;
  if (r.organization_name.empty()) r.organization_name = r.organization_japanese;
  if (r.organization_japanese.empty()) r.organization_japanese = r.organization_name;
  if (!session.FileLogOn()) return;
  Text line = r.logged_address;
  line.append(u":(").append(r.as_name).append(u") ").append(r.organization_japanese);
  line.append(u" (").append(r.country).append(u")");
  session.WriteTrace(line);
}

}  // namespace ardelink::detail
