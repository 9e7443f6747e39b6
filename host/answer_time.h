#ifndef ARDELINK_HOST_ANSWER_TIME_H
#define ARDELINK_HOST_ANSWER_TIME_H

#include <cstdint>
#include <string>

namespace ardelink::tool {

// Seconds since 1970 as ISO 8601 UTC ("2026-12-21T02:47:33Z"). Computed
// from the calendar alone: gmtime would read the time zone file first,
// which a UTC time does not need.
std::string AnswerTime(std::int64_t seconds);

}  // namespace ardelink::tool

#endif
