/*
 * Formats a count of seconds since 1970 as UTC text by splitting it into a calendar date and a
 * time of day.
 */
#include "answer_time.h"

#include <chrono>
#include <cstdio>

namespace ardelink::tool {

std::string AnswerTime(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds time{std::chrono::seconds(seconds)};
  // floor rounds towards the past, so -1 gives 1969-12-31 and 23:59:59; truncation would leave a
  // negative time of day.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  char text[48];
  const int length = std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()));
  return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace ardelink::tool
