/*
 * Checks the text builders of the trace against exact strings. Utf8 encodes their results so that
 * they compare with plain literals. Times and durations are tested both bare and behind the banner
 * head, and VisibleTraceText is tested for which control characters it turns into escapes and
 * which line ends it leaves.
 */
#include "lookup/trace_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace ardelink::detail {
namespace {

std::string Utf8(TextView t) { return EncodeUtf8(t); }

struct ElapsedCase {
  std::uint32_t ms;
  const char* text;
};

class ElapsedFormat : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedFormat, SecondsWithMillisecondsAndMinutesFromSixtySeconds) {
  EXPECT_EQ(Utf8(FormatElapsed(GetParam().ms)), GetParam().text);
}

// Minutes are ms / 60000 and the rest is seconds: 75034 leaves 15034, giving 1 Min 15.034. There
// is no hour unit, so an hour reads 60 Min; the largest value is 71582 x 60000 + 47295.
INSTANTIATE_TEST_SUITE_P(Durations, ElapsedFormat,
                         ::testing::Values(ElapsedCase{1234, "1.234 Sec"},
                                           ElapsedCase{75034, "1 Min 15.034 Sec"},
                                           ElapsedCase{60000, "1 Min 0.000 Sec"},
                                           ElapsedCase{5, "0.005 Sec"},
                                           ElapsedCase{0, "0.000 Sec"},
                                           ElapsedCase{59999, "59.999 Sec"},
                                           ElapsedCase{3600000, "60 Min 0.000 Sec"},
                                           // Beyond what 16-bit counters would hold.
                                           ElapsedCase{4294967295u, "71582 Min 47.295 Sec"}));

TEST(ElapsedTime, LineCarriesTheBannerHead) {
  EXPECT_EQ(Utf8(ElapsedTimeLine(1234)), "************************** Elapsed Time : 1.234 Sec");
}

TEST(ElapsedTime, TickDifferenceRunsAcrossTheWrap) {
  // Unsigned subtraction modulo 2^32: 0x10 ticks up to the wrap and 0x10 after it make 0x20.
  EXPECT_EQ(TickDifference(0xFFFFFFF0u, 0x10u), 0x20u);
  EXPECT_EQ(TickDifference(1000, 2234), 1234u);
}

TEST(StartTime, FourDigitYearAndTwoDigitFields) {
  std::tm t{};
  // tm counts years from 1900 and months from 0, so month 0 has to print as 01 and 11 as 12.
  t.tm_year = 2024 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 3;
  t.tm_sec = 9;
  EXPECT_EQ(Utf8(FormatStartTime(t)), "2024/01/05 07:03:09");
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 58;
  EXPECT_EQ(Utf8(StartTimeLine(t)), "************************** Start Time : 2024/12/31 23:59:58");
}

TEST(RequestLines, HeaderAndEndOfTraceAndTranscript) {
  EXPECT_EQ(Utf8(RequestStartLine(u"192.0.2.1")),
            "************************** Whois Request Start IP-Address:192.0.2.1");
  EXPECT_EQ(Utf8(RequestEndLine(u"192.0.2.1")),
            "************************** Whois Request End IP-Address:192.0.2.1");
  // The transcript forms have stars on both sides and spaces around the colon; the end entry
  // carries no address.
  EXPECT_EQ(Utf8(RequestStartEntry(u"192.0.2.1")),
            "************************* Whois Request Start IP-Address : 192.0.2.1 "
            "*************************");
  EXPECT_EQ(Utf8(RequestEndEntry()),
            "************************* Whois Request End *************************");
}

TEST(Banners, TraceAndTranscriptForms) {
  EXPECT_EQ(Utf8(TraceBanner(u"whois.example Start")),
            "************************** whois.example Start");
  EXPECT_EQ(Utf8(LogBanner(u"whois.example Start")),
            "************************* whois.example Start *************************");
  // The blanks around the address come from the argument and are kept.
  EXPECT_EQ(Utf8(RetryOverText(u"jp.example", u" 10.0.0.1 ")),
            "jp.example Retry Count Over IP Address: 10.0.0.1 ");
}

TEST(VisibleTraceText, ControlsAreWrittenAsTheToolWritesThem) {
  const struct {
    std::u16string line;
    const char* shown;
  } kCases[] = {
      {u"descr: plain text", "descr: plain text"},
      {u"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\a\\x1b[2J"},
      {u"a\tb\bc\fd\ve\x7f", "a\\tb\\bc\\fd\\ve\\x7f"},
      {u"lone\rcarriage", "lone\\rcarriage"},
      {u"blank after\r\n", "blank after\r\n"},  // the chain's own line ends stay
      {u"line\nnext", "line\nnext"},
      {u"end\r", "end\r"},        // CR CR LF once the line end is added
      {u"end\r\r\r\n", "end\r\r\r\n"},
      {u"over\r\rwrite", "over\\r\\rwrite"},
      {u"c1 \u009b31m", "c1 \\u009b31m"},
      {u"\u202Eevil\u2066", "\\u202eevil\\u2066"},
      {u"ネット \u00e9", "ネット é"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Utf8(VisibleTraceText(c.line)), c.shown);
  }
}

}  // namespace
}  // namespace ardelink::detail
