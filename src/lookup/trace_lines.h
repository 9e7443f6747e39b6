#ifndef ARDELINK_LOOKUP_TRACE_LINES_H
#define ARDELINK_LOOKUP_TRACE_LINES_H

#include <cstdint>
#include <ctime>

#include "platform/text.h"

namespace ardelink::detail {

// The texts the chain writes to the trace file and to WhoisLogs. Pure
// functions, so every format can be checked without a lookup.

// Trace banners begin with 26 asterisks and a blank; WhoisLogs banners sit
// between 25 asterisks and a blank and a blank and 25 asterisks.
Text TraceBanner(TextView body);
Text LogBanner(TextView body);

// "************************** Whois Request Start IP-Address:" + address.
Text RequestStartLine(TextView asked_address);
// "************************** Start Time : yyyy/mm/dd hh:nn:ss".
Text StartTimeLine(const std::tm& local_time);
// "************************** Whois Request End IP-Address:" + address.
Text RequestEndLine(TextView asked_address);
// "************************** Elapsed Time : " + FormatElapsed(ms).
Text ElapsedTimeLine(std::uint32_t elapsed_ms);

// "1.234 Sec" below a minute, "1 Min 15.034 Sec" from a minute on.
Text FormatElapsed(std::uint32_t elapsed_ms);
// "yyyy/mm/dd hh:nn:ss" of a broken-down local time.
Text FormatStartTime(const std::tm& local_time);

// The WhoisLogs entries of the request's start and end.
Text RequestStartEntry(TextView asked_address);
Text RequestEndEntry();

// host + " Retry Count Over IP Address:" + address: the retry-over line,
// entry and status text alike.
Text RetryOverText(TextView jpnic_host, TextView asked_address);

// "Reply not taken: range " + start + " - " + end + " does not hold IP
// Address:" + address: an accepted reply whose range is not the address's.
Text ReplyNotTakenLine(TextView start, TextView end, TextView asked_address);

// The line as it may stand in the trace file, which is read in terminals:
// every C0 control but the line ends (LF, and CRs that only a line end
// follows), DEL, C1 control
// (U+0080-U+009F) and bidi control (U+202A-U+202E, U+2066-U+2069) written
// as the tool writes it in its text output: \t \r \b \a \f \v, \xHH for
// the other controls below 0x20 and DEL, \uHHHH for the characters.
Text VisibleTraceText(TextView line);

// Milliseconds of a monotonic clock, as a 32-bit tick count that wraps.
std::uint32_t TickCount();
// The milliseconds from start to end of two tick counts, across a wrap.
inline std::uint32_t TickDifference(std::uint32_t start, std::uint32_t end) {
  return end - start;
}

// The current local time, broken down.
std::tm LocalTimeNow();

}  // namespace ardelink::detail

#endif
