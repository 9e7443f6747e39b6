// --lang en: the tool's own texts in English, the registries' as they are.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/tool_fixture.h"

namespace ardelink::testing {
namespace {

// Whether UTF-8 text holds a character of the Japanese blocks: kana, CJK
// ideographs, their punctuation and the full-width forms (U+3000-U+9FFF,
// U+FF00-U+FFEF).
bool HoldsJapanese(std::string_view text) {
  // Adding to i instead of subtracting from size() keeps the unsigned bound right for texts
  // shorter than three bytes, which simply give false.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto next = static_cast<unsigned char>(text[i + 1]);
    // In UTF-8 the lead bytes E3 to E9 cover U+3000 to U+9FFF; U+3042, for one, is E3 81 82.
    // Continuation bytes lie between 80 and BF, so stepping byte by byte cannot mistake the middle
    // of a character for a lead.
    if (lead >= 0xE3 && lead <= 0xE9) return true;
    // EF also leads characters below U+FF00, so the second byte decides: U+FF01 is EF BC 81 and
    // counts.
    if (lead == 0xEF && next >= 0xBC && next <= 0xBF) return true;
  }
  return false;
}

class ToolEnglishTest : public ToolTest {};

TEST_F(ToolEnglishTest, ARipeOrArinAnswerHoldsNoJapaneseText) {
  struct Case {
    // Index into both server() and nothing_here_, so the two must keep the same order.
    std::size_t registry;
    std::string reply;
    std::string address;
    std::string country;
  };
  const std::vector<Case> cases = {
      {4, "real/ripe/ipwhois-62.239.237.1-bt-inetnum-route.txt", "62.239.237.1",
       "United Kingdom (GB)"},
      {3, "real/arin/ipwhois-74.125.225.229-google-2015.txt", "74.125.225.229",
       "United States (US)"},
  };
  for (const Case& c : cases) {
    server(c.registry).AlwaysReply(Reply::Send(ReadTestData(c.reply)));
    // Each format is checked by itself, since Japanese text left in one would not show in the
    // others.
    for (const char* format : {"text", "tsv", "json"}) {
      const ChildResult run = Run({"--no-cache", "--lang", "en", "-f", format, c.address});
      EXPECT_EQ(run.exit_status, 0) << c.address << " " << format << run.standard_error;
      EXPECT_FALSE(HoldsJapanese(run.standard_output)) << run.standard_output;
      EXPECT_NE(run.standard_output.find(c.country), std::string::npos) << run.standard_output;
      // The English range separator, in place of the full-width one.
      EXPECT_NE(run.standard_output.find(" - "), std::string::npos) << run.standard_output;
    }
    // Puts the fixture's usual reply back, so the next case does not meet this one's record.
    server(c.registry).AlwaysReply(nothing_here_[c.registry]);
  }
}

TEST_F(ToolEnglishTest, TheDefaultStaysJapaneseAndLangEnImpliesTheEnglishName) {
  const ChildResult japanese = Run({"--no-cache", "192.41.192.1"});
  EXPECT_NE(japanese.standard_output.find(kRange), std::string::npos);
  EXPECT_NE(japanese.standard_output.find(kCountry), std::string::npos);
  EXPECT_NE(japanese.standard_output.find(kOrgJapanese), std::string::npos);

  // No option for the English name is given: --lang en alone has to bring kOrgEnglish.
  const ChildResult english = Run({"--no-cache", "--lang", "en", "192.41.192.1"});
  EXPECT_NE(english.standard_output.find("192.41.192.0 - 192.41.192.255"), std::string::npos);
  EXPECT_NE(english.standard_output.find("Japan (JP)"), std::string::npos);
  EXPECT_NE(english.standard_output.find(kOrgEnglish), std::string::npos);
  EXPECT_FALSE(HoldsJapanese(english.standard_output)) << english.standard_output;
}

TEST_F(ToolEnglishTest, AFailureNamesTheHostItAskedInEnglish) {
  ResetOn("192.0.2.9");
  const ChildResult japanese = Run({"--no-cache", "192.0.2.9"});
  EXPECT_EQ(japanese.exit_status, 69);
  const ChildResult english = Run({"--no-cache", "--lang", "en", "192.0.2.9"});
  EXPECT_EQ(english.exit_status, 69);
  const auto lines = SplitLines(english.standard_error);
  // Fatal, because back() on an empty vector is undefined.
  ASSERT_FALSE(lines.empty());
  const std::string expected = "ardelink: 1 of 1 lookup reached no registry; first failure: " +
                               std::string(kJpnicHost) + ": ";
  // Only the start of the last line is compared, up to the colon after the host, which leaves the
  // wording of the failure itself open.
  EXPECT_TRUE(lines.back().starts_with(expected)) << english.standard_error;
  EXPECT_FALSE(HoldsJapanese(english.standard_error)) << english.standard_error;
  // The default run is the counterpart: its last line must not contain the host name, so the check
  // above cannot pass on text common to both languages.
  EXPECT_EQ(SplitLines(japanese.standard_error).back().find(kJpnicHost), std::string::npos)
      << japanese.standard_error;
}

}  // namespace
}  // namespace ardelink::testing
