#include <array>
#include <algorithm>

#include "parsers/autnum_parsers.h"
#include "parsers/autnum_reading.h"
#include "parsers/parser_session.h"
#include "platform/reading.h"
#include "transport/reply_lines.h"

namespace ardelink::detail {
namespace {

using namespace reading;

// ARIN keeps records of the AS numbers it passed to the other registries,
// held by the registry itself.
constexpr std::array<TextView, 4> kRegistryOrgIds = {u"LACNIC", u"RIPE", u"APNIC", u"AFRINIC"};

// "2497", or a block "393216 - 394239": whether it holds the AS.
bool NumberHolds(TextView value, AsNumber as) {
  const std::size_t dash = Find(value, u'-');
  if (dash == 0) return AsNumberOfText(value) == as;
  const auto first = AsNumberOfText(Before(value, dash));
  const auto last = AsNumberOfText(TextFrom(value, dash + 1));
  return first && last && *first <= as && as <= *last;
}

// The value of the last line with the key: the organisation's lines come
// after the AS's own.
TextView LastValue(const ReplyLines& lines, TextView key) {
  TextView found;
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    if (const auto value = AttributeValue(lines.List(i), key)) found = *value;
  }
  return found;
}

}  // namespace

bool ReadArinAsReply(ParserSession& session) {
  LookupResults& r = session.results;
  const std::optional<AsNumber> asked = StartAsReading(r);
  if (!asked) return false;
  const ReplyLines& lines = session.reply_lines;
  const auto number = FirstValue(lines, 0, lines.ListCount(), u"ASNumber:");
  if (!number || !NumberHolds(*number, *asked)) return false;

  const TextView org_id = LastValue(lines, u"OrgId:");
  if (std::find(kRegistryOrgIds.begin(), kRegistryOrgIds.end(), org_id) != kRegistryOrgIds.end()) {
    if (org_id == u"AFRINIC") r.arin_names_afrinic = true;
    return false;
  }
  r.as_name = Text(LastValue(lines, u"ASName:"));
  r.organization_japanese = Text(LastValue(lines, u"OrgName:"));
  r.organization_name = r.organization_japanese;
  r.country = Text(LastValue(lines, u"Country:"));
  r.abuse_mailbox = Text(LastValue(lines, u"OrgAbuseEmail:"));
  FinishFoundAs(session);
  return true;
}

}  // namespace ardelink::detail
