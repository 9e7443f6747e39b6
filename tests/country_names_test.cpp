#include "lookup/country_names.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/codepage.h"

namespace ardelink::detail {
namespace {

bool IsTwoCapitals(TextView code) {
  return code.size() == 2 && code[0] >= u'A' && code[0] <= u'Z' && code[1] >= u'A' &&
         code[1] <= u'Z';
}

TEST(CountryTable, HoldsUniqueAscendingCodesAndUniqueNames) {
  const auto table = CountryTable();
  ASSERT_EQ(table.size(), 241u);
  std::set<TextView> names;
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_TRUE(IsTwoCapitals(table[i].code));
    if (i > 0) {
      EXPECT_LT(table[i - 1].code, table[i].code);
    }
    EXPECT_FALSE(table[i].name.empty());
    EXPECT_TRUE(names.insert(table[i].name).second);
  }
  EXPECT_EQ(table.front().code, TextView(u"AD"));
  EXPECT_EQ(table[107].code, TextView(u"JP"));  // row 108
  EXPECT_EQ(table[161].code, TextView(u"NU"));  // row 162
  EXPECT_EQ(table[162].code, TextView(u"NZ"));  // row 163
  EXPECT_EQ(table.back().code, TextView(u"ZW"));
}

struct NameCase {
  const char16_t* code;
  const char16_t* shown;
};

TEST(GetCountryName, MatchesTheWholeCodeExactly) {
  const NameCase cases[] = {
      {u"JP", u"日本 (JP)"},
      {u"US", u"アメリカ (US)"},
      {u"CD", u"コンゴ民主共和国 (CD)"},
      {u"CG", u"コンゴ共和国 (CG)"},
      {u"AD", u"アンドラ (AD)"},
      {u"YU", u"ユーゴスラヴィア (YU)"},
      {u"ZR", u"ザイール (ZR)"},
      {u"TP", u"東ティモール (TP)"},
      {u"TL", u"東チモール (TL)"},
      {u"ZW", u"ジンバブウェ (ZW)"},
      {u"GS", u"南ジョージア・南サンドイッチ島 (GS)"},
      {u"VG", u"バージン諸島(英領) (VG)"},
      {u"SJ", u"スバールバル諸島＆ヤンマイエン島 (SJ)"},
      {u"jp", u"Unknown Country"},
      {u"Jp", u"Unknown Country"},
      {u" JP", u"Unknown Country"},
      {u"JP ", u"Unknown Country"},
      {u"JPN", u"Unknown Country"},
      {u"J", u"Unknown Country"},
      {u"EU", u"Unknown Country"},
      {u"AP", u"Unknown Country"},
      {u"XX", u"Unknown Country"},
      {u"", u"Unknown Country"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(EncodeUtf8(c.code));
    EXPECT_EQ(EncodeUtf8(GetCountryName(c.code)), EncodeUtf8(c.shown));
  }
}

}  // namespace
}  // namespace ardelink::detail
