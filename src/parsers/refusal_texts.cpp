#include "parsers/refusal_texts.h"

#include <array>
#include <cstddef>

#include "platform/reading.h"
#include "transport/reply_lines.h"

namespace ardelink::detail {
namespace {

using namespace reading;

// Every registry's way of refusing, in one place. RIPE's access errors
// (and those of the registries on its software) open the line; the other
// texts stand anywhere in a comment or notice line.
constexpr std::array<TextView, 4> kAccessErrors = {
    u"%ERROR:201",  // access denied: the daily limit of personal objects passed
    u"%ERROR:202",  // access control limit reached
    u"%ERROR:203",  // address passing not allowed
    u"%ERROR:306",  // connections exceeded
};

// Found in any case.
constexpr std::array<TextView, 4> kRefusalTexts = {
    u"temporary unable to query",  // AFRINIC, when the space's holder is another registry
    u"rate limit exceeded",
    u"access from your host has been",
    u"too many connections",
};

bool IsNameCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'-';
}

// "netname:  ...": a line of an object, which may quote anything.
bool IsAttributeLine(TextView line) {
  std::size_t at = 0;
  while (at < line.size() && IsNameCharacter(line[at])) ++at;
  return at > 0 && at < line.size() && line[at] == u':';
}

bool IsRefusal(TextView line) {
  for (TextView error : kAccessErrors) {
    if (BeginsWith(line, error)) return true;
  }
  if (IsAttributeLine(line)) return false;
  for (TextView text : kRefusalTexts) {
    if (FindNoCase(line, text) != 0) return true;
  }
  return false;
}

}  // namespace

std::optional<Text> RefusalLine(const ReplyLines& lines) {
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    const TextView line = Trim(lines.List(i));
    if (IsRefusal(line)) return Text(line);
  }
  return std::nullopt;
}

}  // namespace ardelink::detail
