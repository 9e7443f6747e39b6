/*
 * Checks the conversions between UTF-16 text and code page 932 or UTF-8 against fixed strings,
 * along with the byte count of a single character and the test for UTF-8 input. The decoders are
 * held to one rule for bad input: a replacement character, then on with the next byte. The code
 * page encoder writes a question mark for what it cannot hold. The tests share no state and can
 * run in any order.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace ardelink::detail {
namespace {

TEST(Codepage, Cp932RoundTripsJapaneseAndReplacesWhatItCannotHold) {
  const std::string sjis = "\x93\xfa\x96\x7b (JP) \xb1";  // 日本 (JP) ｱ
  EXPECT_EQ(DecodeCp932(sjis), Text(u"日本 (JP) ｱ"));
  EXPECT_EQ(EncodeCp932(u"日本 (JP) ｱ"), sjis);
  // Code page 932 maps 0x8160 to the full-width tilde U+FF5E, where other Shift_JIS tables use the
  // wave dash U+301C.
  EXPECT_EQ(EncodeCp932(u" ～ "), std::string(" \x81\x60 "));
  // Korean and an emoji have no code in code page 932.
  EXPECT_EQ(EncodeCp932(u"a한b😀c"), std::string("a?b?c"));
}

TEST(Codepage, InvalidBytesBecomeReplacementAndDecodingGoesOn) {
  // The literals are split after \x80 because a hex escape takes in as many hex digits as follow,
  // and b is one. In the third case 81 40 gives U+3000, FF alone gives U+FFFD, and 82 A0 still
  // decodes to U+3042.
  struct Case {
    std::string bytes;
    Text text;
  } cases[] = {
      {"a\x80" "b", u"a\uFFFD" "b"},
      {"a\x81", u"a\uFFFD"},                       // lead byte cut off at the end
      {"\x81\x40\xff\x82\xa0", u"\u3000\uFFFD\u3042"},
      {"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeCp932(c.bytes), c.text);
}

TEST(Codepage, ByteLengthTellsSingleFromDoubleByteCharacters) {
  EXPECT_EQ(Cp932ByteLength(u'A'), 1);
  EXPECT_EQ(Cp932ByteLength(u'ｱ'), 1);   // half-width katakana
  EXPECT_EQ(Cp932ByteLength(u'ア'), 2);
  EXPECT_EQ(Cp932ByteLength(u'日'), 2);
  EXPECT_EQ(Cp932ByteLength(u'한'), 1);   // written as "?"
}

TEST(Codepage, Utf8ForThePublicApi) {
  EXPECT_EQ(DecodeUtf8("Montañez 日本"), Text(u"Montañez 日本"));
  EXPECT_EQ(EncodeUtf8(u"Montañez 日本 ～"), std::string("Montañez 日本 ～"));
  EXPECT_EQ(DecodeUtf8("a\xff" "b"), Text(u"a\uFFFD" "b"));
}

TEST(Codepage, Utf8DetectionNeedsWellFormedBytesAboveAscii) {
  EXPECT_TRUE(IsUtf8WithHighByte("Monta\xc3\xb1" "ez"));
  EXPECT_FALSE(IsUtf8WithHighByte("plain ascii"));
  // 0x93 is a continuation byte and cannot begin a UTF-8 sequence.
  EXPECT_FALSE(IsUtf8WithHighByte("\x93\xfa\x96\x7b"));  // Shift_JIS
  EXPECT_FALSE(IsUtf8WithHighByte("\xc3"));               // cut off
  EXPECT_FALSE(IsUtf8WithHighByte("\xc0\xaf"));           // overlong
}

}  // namespace
}  // namespace ardelink::detail

namespace ardelink::detail {
namespace {

// The cases sit on both sides of the limits: ED 9F BF is U+D7FF, the last before the surrogates,
// and ED A0 80 would be U+D800. F4 8F BF BF is U+10FFFF, and F4 90 80 80 would be U+110000.
TEST(Codepage, Utf8DetectionRefusesIllFormedSequences) {
  const std::string cases_true[] = {"\xe6\x97\xa5", "\xf0\x9f\x98\x80", "\xed\x9f\xbf", "\xf4\x8f\xbf\xbf"};
  const std::string cases_false[] = {
      "\xed\xa0\x80",      // surrogate
      "\xe0\x80\xaf",      // overlong
      "\xf0\x80\x80\xaf",  // overlong
      "\xf4\x90\x80\x80",  // above U+10FFFF
      "\xf5\x80\x80\x80", "\x80", "\xe6\x97", "\xe6\x97x"};
  for (const auto& c : cases_true) EXPECT_TRUE(IsUtf8WithHighByte(c)) << c;
  for (const auto& c : cases_false) EXPECT_FALSE(IsUtf8WithHighByte(c)) << c;
}

}  // namespace
}  // namespace ardelink::detail
