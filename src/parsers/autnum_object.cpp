#include <array>

#include "parsers/autnum_parsers.h"
#include "parsers/autnum_reading.h"
#include "parsers/parser_session.h"
#include "platform/reading.h"
#include "transport/reply_lines.h"

namespace ardelink::detail {
namespace {

using namespace reading;

// A registry answers for an AS it does not hold with an object that names
// none: as-name UNSPECIFIED, a placeholder description, or a copy marked as
// not authoritative.
bool IsPlaceholder(const ReplyLines& lines, std::ptrdiff_t head, std::ptrdiff_t end) {
  if (FirstValue(lines, head, end, u"as-name:") == TextView(u"UNSPECIFIED")) return true;
  for (std::ptrdiff_t i = head; i < end; ++i) {
    const TextView line = lines.List(i);
    const bool text_line = BeginsWith(line, u"descr:") || BeginsWith(line, u"remarks:");
    if (text_line && (FindNoCase(line, u"placeholder") != 0 ||
                      FindNoCase(line, u"not managed by") != 0)) {
      return true;
    }
    if (const auto source = AttributeValue(line, u"source:")) {
      if (Find(*source, u"NONAUTH") != 0) return true;
    }
  }
  return false;
}

// The abuse mailbox: the registry's comment line, else the abuse-mailbox
// of the abuse contact or irt object the aut-num names, else of the first
// object in the reply that has one.
Text AbuseMailbox(const ReplyLines& lines, std::ptrdiff_t head, std::ptrdiff_t end) {
  if (auto comment = AbuseContactLine(lines)) return std::move(*comment);
  for (TextView key : {TextView(u"abuse-c:"), TextView(u"mnt-irt:")}) {
    const auto handle = FirstValue(lines, head, end, key);
    if (!handle) continue;
    const TextView head_key = key == u"abuse-c:" ? TextView(u"nic-hdl:") : TextView(u"irt:");
    ObjectLines named = ObjectOf(lines, head_key, *handle);
    // A role or irt object opens with its name, the handle comes later.
    if (named.head >= 0) {
      std::ptrdiff_t start = named.head;
      while (start > 0 && !Trim(lines.List(start - 1)).empty()) --start;
      if (const auto box = FirstValue(lines, start, named.end, u"abuse-mailbox:")) {
        return Text(*box);
      }
    }
  }
  if (const auto box = FirstValue(lines, 0, lines.ListCount(), u"abuse-mailbox:")) {
    return Text(*box);
  }
  return Text();
}

}  // namespace

bool ReadAutNumReply(ParserSession& session) {
  LookupResults& r = session.results;
  const std::optional<AsNumber> asked = StartAsReading(r);
  if (!asked) return false;
  const ReplyLines& lines = session.reply_lines;
  const auto [head, end] = AutNumObject(lines, *asked);
  if (head < 0) return false;
  // Every aut-num object of these databases has an as-name: an "aut-num:"
  // line without one is another layout (LACNIC's).
  const std::optional<TextView> as_name = FirstValue(lines, head, end, u"as-name:");
  if (!as_name || as_name->empty() || IsPlaceholder(lines, head, end)) return false;

  r.as_name = Text(*as_name);
  r.organization_japanese.clear();
  r.organization_name.clear();
  r.country = Text(FirstValue(lines, head, end, u"country:").value_or(TextView()));
  const auto org = FirstValue(lines, head, end, u"org:");
  const ObjectLines organisation = ObjectOf(lines, u"organisation:", org.value_or(TextView()));
  if (organisation.head >= 0) {
    if (const auto name = FirstValue(lines, organisation.head, organisation.end, u"org-name:")) {
      r.organization_japanese = RemoveQuotes(*name);
    }
    if (r.country.empty()) {
      r.country =
          Text(FirstValue(lines, organisation.head, organisation.end, u"country:").value_or(u""));
    }
  }
  if (r.organization_japanese.empty()) {
    r.organization_japanese = RemoveQuotes(FirstValue(lines, head, end, u"descr:").value_or(u""));
  }
  r.abuse_mailbox = AbuseMailbox(lines, head, end);
  FinishFoundAs(session);
  return true;
}

}  // namespace ardelink::detail
