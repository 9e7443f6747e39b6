#ifndef ARDELINK_PARSERS_AUTNUM_READING_H
#define ARDELINK_PARSERS_AUTNUM_READING_H

#include <cstddef>
#include <optional>

#include "ardelink/as_number.h"
#include "platform/text.h"

namespace ardelink::detail {

class ReplyLines;
class ParserSession;
struct LookupResults;

// What the replies to an AS query have in common: AS numbers in the forms
// registries write them, attribute objects, the abuse comment line.

// "AS2497", "as2497" or "2497", blanks around it aside.
std::optional<AsNumber> AsNumberOfText(TextView text);
// Every AS reader's first step: the trace lines name the asked AS. The AS
// the lookup asks about, or none.
std::optional<AsNumber> StartAsReading(LookupResults& results);

// The value of an attribute line "key: value" (the key with its colon),
// trimmed; none when the line does not begin with the key.
std::optional<TextView> AttributeValue(TextView line, TextView key);

// The index of the line after an object's last one: the first empty line
// from `head` on, or the end of the reply.
std::ptrdiff_t ObjectEnd(const ReplyLines& lines, std::ptrdiff_t head);

// The first value of `key` within the lines [from, to); none without one.
std::optional<TextView> FirstValue(const ReplyLines& lines, std::ptrdiff_t from, std::ptrdiff_t to,
                                   TextView key);

// The first line whose `key` value is `value`, or -1.
std::ptrdiff_t FindAttribute(const ReplyLines& lines, TextView key, TextView value,
                             std::ptrdiff_t from = 0);

// The first line whose `key` value names the AS, or -1.
std::ptrdiff_t FindAsLine(const ReplyLines& lines, TextView key, AsNumber as);

// An object's lines [head, end); head -1 for none.
struct ObjectLines {
  std::ptrdiff_t head = -1;
  std::ptrdiff_t end = -1;
};
// The object that opens with `key` and `handle`.
ObjectLines ObjectOf(const ReplyLines& lines, TextView key, TextView handle);
// The aut-num object of the AS.
ObjectLines AutNumObject(const ReplyLines& lines, AsNumber as);

// The mailbox of "% Abuse contact for 'AS2497' is 'abuse@example.net'",
// when the reply has such a line with a mailbox in it.
std::optional<Text> AbuseContactLine(const ReplyLines& lines);

// The last step of a parser that found the AS: the English name takes the
// Japanese one where the registry gave one name only, and the result line
// (the AS, its name, the holder and the country) goes to the trace.
void FinishFoundAs(ParserSession& session);

}  // namespace ardelink::detail

#endif
