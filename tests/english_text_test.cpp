/*
 * Checks the English wording made from a lookup's results: country and range from a Record, and
 * failure messages from the Japanese or mixed texts. The record tests share one filled-in Record
 * and vary only its country code, while a default Record stands for having no result. The failure
 * test runs a table through both the full-text and cause-only functions.
 */
#include "host/english_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/english_country_names.h"

namespace ardelink::tool {
namespace {

Record Answered(std::string code) {
  Record record;
  record.status = LookupStatus::kOk;
  record.organization_en = "Example";
  record.range_start = "192.0.2.0";
  record.range_end = "192.0.2.255";
  record.country_code = code;
  // Deliberately matches no expected value, so a passing country test shows the name came from
  // country_code.
  record.country = "some name";
  record.whois_server = "whois.example";
  return record;
}

TEST(EnglishTextTest, CountriesHaveTheirIsoCodesNames) {
  EXPECT_EQ(EnglishCountry(Answered("JP")), "Japan (JP)");
  EXPECT_EQ(EnglishCountry(Answered("GB")), "United Kingdom (GB)");
  // A withdrawn code the lookup still names.
  EXPECT_EQ(EnglishCountry(Answered("ZR")), "Zaire, Republic of (ZR)");
  EXPECT_EQ(EnglishCountry(Answered("QQ")), "Unknown Country (QQ)");
  // Without a code the parentheses go too, leaving no empty "()".
  EXPECT_EQ(EnglishCountry(Answered("")), "Unknown Country");
  EXPECT_EQ(EnglishCountry(Record{}), "");
  EXPECT_EQ(EnglishCountryName("AA"), "");
}

TEST(EnglishTextTest, TheRangeIsJoinedByADash) {
  EXPECT_EQ(EnglishRange(Answered("JP")), "192.0.2.0 - 192.0.2.255");
  // With no range the dash is dropped as well.
  EXPECT_EQ(EnglishRange(Record{}), "");
}

TEST(EnglishTextTest, FailureTextsHaveEnglishCounterparts) {
  struct Case {
    std::string japanese;
    std::string english;
    // The English text without its stage prefix: "connect: error 10107" gives "error 10107". Text
    // with no known form comes back unchanged from both functions.
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"connect:権限があるホストが見つからない。", "connect: the name does not resolve",
       "the name does not resolve"},
      {"connect:ホストが見つからない。", "connect: the name does not resolve",
       "the name does not resolve"},
      {"connect:接続が拒否された。", "connect: the connection was refused",
       "the connection was refused"},
      {"send:リモートホストから切断された。", "send: the connection was reset",
       "the connection was reset"},
      {"connect:(10107)", "connect: error 10107", "error 10107"},
      {"Connct:Time out", "connect: timed out", "timed out"},
      {"send:Time out", "send: timed out", "timed out"},
      {"Socket:生成ができませんでした。", "socket: no socket could be made",
       "no socket could be made"},
      {"Request String Not found", "Request String Not found", "Request String Not found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EnglishFailure(c.japanese), c.english) << c.japanese;
    EXPECT_EQ(EnglishFailureCause(c.japanese), c.cause) << c.japanese;
  }
}

}  // namespace
}  // namespace ardelink::tool
