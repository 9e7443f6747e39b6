#ifndef ARDELINK_PARSERS_ABUSE_MAILBOX_H
#define ARDELINK_PARSERS_ABUSE_MAILBOX_H

#include <cstddef>
#include <initializer_list>

#include "platform/text.h"

namespace ardelink::detail {

class ReplyLines;
struct LookupResults;

// A mailbox as the registry wrote it, blanks and CRs around it removed;
// a value that is no e-mail address is kept as it stands.
Text MailboxText(TextView value);

// The value of the first line that begins with `marker` in the object (the
// lines between two empty ones) that holds line `at`; empty when it has none.
Text ObjectValue(const ReplyLines& lines, std::ptrdiff_t at, TextView marker);

// The index of the first line that begins with one of `key_markers` and
// whose value is `handle`: the key line of the object the handle names.
// -1 when the reply holds no such object.
std::ptrdiff_t NamedObject(const ReplyLines& lines, TextView handle,
                           std::initializer_list<TextView> key_markers);

// The abuse mailbox of the object whose head is line `head`, in a reply of
// objects as RIPE, APNIC and AFRINIC write them: the mailbox of the
// "% Abuse contact for 'RANGE' is 'MAILBOX'" line whose range is the
// object's (the results' range), or of the reply's only such line; else the
// object's own "abuse-mailbox:", else the "abuse-mailbox:" of the irt or
// role object in the reply that the object names by "abuse-c:",
// "mnt-irt:", "admin-c:" or "tech-c:", in that order. Empty when none.
Text RpslAbuseMailbox(const ReplyLines& lines, std::ptrdiff_t head, const LookupResults& results);

}  // namespace ardelink::detail

#endif
