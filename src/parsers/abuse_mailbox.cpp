#include "parsers/abuse_mailbox.h"

#include <array>
#include <optional>
#include <utility>

#include "address/address_text.h"
#include "parsers/parser_session.h"
#include "parsers/range_field.h"
#include "platform/reading.h"
#include "transport/reply_lines.h"

namespace ardelink::detail {
namespace {

using namespace reading;

bool IsBlankOrCr(char16_t c) { return c == u' ' || c == u'\r'; }

TextView TrimBlanksAndCr(TextView text) {
  while (!text.empty() && IsBlankOrCr(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrCr(text.back())) text.remove_suffix(1);
  return text;
}

bool IsEmptyLine(TextView line) { return TrimBlanksAndCr(line).empty(); }

// The value after the label's ":", blanks and CRs removed.
TextView LabelValue(TextView line) {
  return TrimBlanksAndCr(TextFrom(line, Find(line, u':') + 1));
}

constexpr TextView kCommentHead = u"% Abuse contact for '";
constexpr TextView kCommentMiddle = u"' is '";

struct AbuseComment {
  TextView range;
  TextView mailbox;
};

std::optional<AbuseComment> ReadComment(TextView line) {
  if (!BeginsWith(line, kCommentHead)) return std::nullopt;
  const std::size_t middle = Find(line, kCommentMiddle, kCommentHead.size() + 1);
  if (middle == 0) return std::nullopt;
  const std::size_t range_from = kCommentHead.size() + 1;
  TextView mailbox = TrimBlanksAndCr(TextFrom(line, middle + kCommentMiddle.size()));
  if (EndsWith(mailbox, u'\'')) mailbox.remove_suffix(1);
  return AbuseComment{Mid(line, range_from, middle - range_from), mailbox};
}

// Registries write a range as "first - last" or, for IPv6, as a prefix;
// both sides are compared as addresses where they read as such.
bool IsRangeOf(TextView written, const LookupResults& results) {
  const FieldRange range = RangeFromPosition(written, 1);
  const std::optional<AddressRange> comment = ReadAddressRange(range.start, range.end);
  const std::optional<AddressRange> answer =
      ReadAddressRange(results.range_start, results.range_end);
  if (comment && answer) return comment->first == answer->first && comment->last == answer->last;
  return range.start == results.range_start && range.end == results.range_end;
}

std::optional<Text> CommentMailbox(const ReplyLines& lines, const LookupResults& results) {
  std::optional<AbuseComment> only;
  int count = 0;
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    const std::optional<AbuseComment> comment = ReadComment(lines.List(i));
    if (!comment) continue;
    if (IsRangeOf(comment->range, results)) return MailboxText(comment->mailbox);
    only = comment;
    ++count;
  }
  // A single line speaks of the block that holds the answer's, whose
  // contact covers it.
  if (count == 1) return MailboxText(only->mailbox);
  return std::nullopt;
}

// The markers by which an object names the objects of its contacts, in
// the order in which they count for abuse reports.
constexpr std::array<TextView, 4> kContactMarkers = {u"abuse-c:", u"mnt-irt:", u"admin-c:",
                                                     u"tech-c:"};

// A hostile reply may name thousands of contacts; a real object names a
// handful, and each one named costs a pass over the reply.
constexpr int kContactsLooked = 16;

Text ReferencedMailbox(const ReplyLines& lines, std::ptrdiff_t head) {
  if (Text own = ObjectValue(lines, head, u"abuse-mailbox:"); !own.empty()) return own;
  int looked = 0;
  for (TextView marker : kContactMarkers) {
    for (std::ptrdiff_t i = head; i < lines.ListCount() && !IsEmptyLine(lines.List(i)); ++i) {
      if (!BeginsWith(lines.List(i), marker)) continue;
      if (++looked > kContactsLooked) return {};
      const std::ptrdiff_t named =
          NamedObject(lines, LabelValue(lines.List(i)), {u"irt:", u"nic-hdl:"});
      if (named < 0 || named == head) continue;
      if (Text mailbox = ObjectValue(lines, named, u"abuse-mailbox:"); !mailbox.empty()) {
        return mailbox;
      }
    }
  }
  return {};
}

}  // namespace

Text MailboxText(TextView value) { return Text(TrimBlanksAndCr(value)); }

Text ObjectValue(const ReplyLines& lines, std::ptrdiff_t at, TextView marker) {
  std::ptrdiff_t first = at;
  while (first > 0 && !IsEmptyLine(lines.List(first - 1))) --first;
  for (std::ptrdiff_t i = first; i < lines.ListCount(); ++i) {
    const TextView line = lines.List(i);
    if (IsEmptyLine(line)) break;
    if (BeginsWith(line, marker)) return MailboxText(LabelValue(line));
  }
  return {};
}

std::ptrdiff_t NamedObject(const ReplyLines& lines, TextView handle,
                           std::initializer_list<TextView> key_markers) {
  if (handle.empty()) return -1;
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    const TextView line = lines.List(i);
    for (TextView marker : key_markers) {
      if (BeginsWith(line, marker) && LabelValue(line) == handle) return i;
    }
  }
  return -1;
}

Text RpslAbuseMailbox(const ReplyLines& lines, std::ptrdiff_t head, const LookupResults& results) {
  if (std::optional<Text> mailbox = CommentMailbox(lines, results)) return *std::move(mailbox);
  return ReferencedMailbox(lines, head);
}

}  // namespace ardelink::detail
