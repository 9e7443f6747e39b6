/*
 * Builds the lines and banners of the trace file and of WhoisLogs as UTF-16 text, and makes
 * control characters in trace lines visible. The builders join fixed pieces with the caller's
 * address or body and with formatted times; they keep no state and write nothing themselves. Two
 * helpers at the end read the monotonic and the wall clock, so the formatting depends on its
 * arguments alone.
 */
#include "lookup/trace_lines.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "platform/clock.h"

namespace ardelink::detail {
namespace {

constexpr TextView kTraceStars = u"************************** ";
constexpr TextView kLogStarsHead = u"************************* ";
constexpr TextView kLogStarsTail = u" *************************";

// Digits are ASCII, so widening each byte gives the same text.
Text Ascii(const std::string& s) { return Text(s.begin(), s.end()); }

// Sums the lengths first so that one reservation holds the whole result. The views are read only
// during the call, so a temporary such as FormatElapsed's result may be passed in the same
// expression.
Text Join(std::initializer_list<TextView> parts) {
  std::size_t size = 0;
  for (TextView p : parts) size += p.size();
  Text out;
  out.reserve(size);
  for (TextView p : parts) out.append(p);
  return out;
}

}  // namespace

Text TraceBanner(TextView body) { return Join({kTraceStars, body}); }

Text LogBanner(TextView body) { return Join({kLogStarsHead, body, kLogStarsTail}); }

Text RequestStartLine(TextView asked_address) {
  return Join({kTraceStars, u"Whois Request Start IP-Address:", asked_address});
}

Text StartTimeLine(const std::tm& local_time) {
  return Join({kTraceStars, u"Start Time : ", FormatStartTime(local_time)});
}

Text RequestEndLine(TextView asked_address) {
  return Join({kTraceStars, u"Whois Request End IP-Address:", asked_address});
}

Text ElapsedTimeLine(std::uint32_t elapsed_ms) {
  return Join({kTraceStars, u"Elapsed Time : ", FormatElapsed(elapsed_ms)});
}

// 75034 ms splits into 75 s and 34 ms, and 75 is above 59, giving "1 Min 15.034 Sec"; without %03u
// the 34 ms would read as .34. Minutes are not carried into hours: the largest value gives "71582
// Min 47.295 Sec".
Text FormatElapsed(std::uint32_t elapsed_ms) {
  const std::uint32_t millis = elapsed_ms % 1000;
  const std::uint32_t seconds = elapsed_ms / 1000;
  char buf[48];
  if (seconds > 59) {
    std::snprintf(buf, sizeof buf, "%u Min %u.%03u Sec", static_cast<unsigned>(seconds / 60),
                  static_cast<unsigned>(seconds % 60), static_cast<unsigned>(millis));
  } else {
    std::snprintf(buf, sizeof buf, "%u.%03u Sec", static_cast<unsigned>(seconds),
                  static_cast<unsigned>(millis));
  }
  return Ascii(buf);
}

Text FormatStartTime(const std::tm& t) {
  // Out-of-range fields of a hand-made tm stay readable, never overflow.
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return Ascii(buf);
}

Text RequestStartEntry(TextView asked_address) {
  return Join({kLogStarsHead, u"Whois Request Start IP-Address : ", asked_address, kLogStarsTail});
}

Text RequestEndEntry() { return LogBanner(u"Whois Request End"); }

Text RetryOverText(TextView jpnic_host, TextView asked_address) {
  return Join({jpnic_host, u" Retry Count Over IP Address:", asked_address});
}

Text ReplyNotTakenLine(TextView start, TextView end, TextView asked_address) {
  return Join({u"Reply not taken: range ", start, u" - ", end, u" does not hold IP Address:",
               asked_address});
}

namespace {

bool IsControl(char16_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// A line may carry line ends of its own (a blank line after it): LF stays,
// and so do CRs with nothing after them before a line end (some registries
// end their lines CR CR LF), which can overwrite nothing. A CR with text
// after it would, and is escaped.
bool NeedsEscape(TextView line, std::size_t i) {
  const char16_t c = line[i];
  if (c == u'\n') return false;
  // Skips the whole run of CRs and looks at what follows it: in CR CR LF both stay, as does a CR
  // that ends the text, while a CR between "ab" and "cd" is escaped.
  if (c == u'\r') {
    while (i < line.size() && line[i] == u'\r') ++i;
    return i < line.size() && line[i] != u'\n';
  }
  return IsControl(c);
}

void AppendEscape(Text& out, char16_t c) {
  switch (c) {
    case u'\a': out += u"\\a"; return;
    case u'\b': out += u"\\b"; return;
    case u'\t': out += u"\\t"; return;
    case u'\n': out += u"\\n"; return;
    case u'\v': out += u"\\v"; return;
    case u'\f': out += u"\\f"; return;
    case u'\r': out += u"\\r"; return;
    default: break;
  }
  // The longest form, a backslash, u and four hex digits, takes six characters and a terminator,
  // so eight bytes hold it.
  char buf[8];
  if (c < 0x80) {
    std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
  } else {
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
  }
  out.append(Ascii(buf));
}

}  // namespace

Text VisibleTraceText(TextView line) {
  std::size_t first = 0;
  while (first < line.size() && !NeedsEscape(line, first)) ++first;
  // Nearly every line has nothing to escape.
  if (first == line.size()) return Text(line);
  Text out(line.substr(0, first));
  out.reserve(line.size() + 8);
  for (std::size_t i = first; i < line.size(); ++i) {
    // The test looks at the original line, not at out, so escapes already appended cannot change
    // what is seen to follow a CR.
    if (NeedsEscape(line, i)) {
      AppendEscape(out, line[i]);
    } else {
      out.push_back(line[i]);
    }
  }
  return out;
}

// The cast keeps the low 32 bits, so the count wraps about every 49.7 days; TickDifference
// subtracts modulo 2^32, so shorter spans still come out right.
std::uint32_t TickCount() { return static_cast<std::uint32_t>(NowMs()); }

std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // A failed conversion yields an all-zero tm, which FormatStartTime prints as "1900/01/00
  // 00:00:00".
  if (localtime_r(&now, &local) == nullptr) local = std::tm{};
  return local;
}

}  // namespace ardelink::detail
