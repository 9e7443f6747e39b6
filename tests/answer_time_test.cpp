/*
 * Checks that AnswerTime turns seconds since 1970 into UTC text such as 2026-12-25T02:47:33Z, with
 * fixed values, a changed time zone and the C library as references.
 */
#include "host/answer_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace ardelink::tool {
namespace {

struct TimeCase {
  std::int64_t seconds;
  const char* text;
};

TEST(AnswerTime, IsUtcInIsoForm) {
  const TimeCase cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},  // a leap day of a century
      {1798166853, "2026-12-25T02:47:33Z"},
      {2147483647, "2038-01-19T03:14:07Z"},
      {2147483648, "2038-01-19T03:14:08Z"},  // past 32-bit time_t
      {253402300799, "9999-12-31T23:59:59Z"},
      {-1, "1969-12-31T23:59:59Z"},
  };
  for (const TimeCase& c : cases) EXPECT_EQ(AnswerTime(c.seconds), c.text) << c.seconds;
}

TEST(AnswerTime, TheTimeZoneChangesNothing) {
  ::setenv("TZ", "Asia/Tokyo", 1);
  ::tzset();
  // Tokyo is nine hours ahead of UTC, so a conversion through local time would show 11:47:33 here.
  EXPECT_EQ(AnswerTime(1798166853), "2026-12-25T02:47:33Z");
  ::unsetenv("TZ");
  ::tzset();
}

// Every hour of a span of years, against the C library.
TEST(AnswerTime, AgreesWithGmtime) {
  // A step one second short of an hour also moves the minutes and seconds: 12:26:40 is followed by
  // 13:26:39.
  for (std::int64_t s = 1600000000; s < 1900000000; s += 3599) {
    const auto time = static_cast<std::time_t>(s);
    std::tm utc{};
    ASSERT_NE(::gmtime_r(&time, &utc), nullptr);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%SZ", &utc);
    ASSERT_EQ(AnswerTime(s), expected) << s;
  }
}

}  // namespace
}  // namespace ardelink::tool
