/*
 * Checks the country table, the additional rows for codes it lacks, and the lookup that turns a
 * code into a display name. The two sets of rows are tested for order and for codes or names that
 * occur twice, within each set and across both. The lookup is tested with known, unknown and
 * malformed codes. Where iso-codes is installed, a small reader of GNU message catalogues supplies
 * the Japanese names from which the additional rows are worked out again and compared.
 */
#include "lookup/country_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"

namespace ardelink::detail {
namespace {

// Tests for ASCII capitals only; the size check comes first so that code[0] and code[1] exist when
// they are read.
bool IsTwoCapitals(TextView code) {
  return code.size() == 2 && code[0] >= u'A' && code[0] <= u'Z' && code[1] >= u'A' &&
         code[1] <= u'Z';
}

TEST(CountryTable, HoldsUniqueAscendingCodesAndUniqueNames) {
  const auto table = CountryTable();
  ASSERT_EQ(table.size(), 241u);
  // Holds views and not copies, so the rows must outlive the set.
  std::set<TextView> names;
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Counts from 1, like the row numbers noted beside the fixed positions below: index 107 is row
    // 108.
    SCOPED_TRACE(i + 1);
    EXPECT_TRUE(IsTwoCapitals(table[i].code));
    if (i > 0) {
      // Strictly less, so a repeated code fails as well as one out of order.
      EXPECT_LT(table[i - 1].code.view(), table[i].code.view());
    }
    EXPECT_FALSE(table[i].name.view().empty());
    // The second member of the result is false when the name was already in the set, which is how
    // a duplicate shows.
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

// The lookup neither trims nor folds case: "jp" and "JP " both count as unknown. An unknown code
// is shown as given in the parentheses, and an empty one leaves the parentheses out.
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
      // Codes of today that the table lacks.
      {u"RS", u"セルビア (RS)"},
      {u"SS", u"南スーダン (SS)"},
      {u"CW", u"キュラソー (CW)"},
      {u"ME", u"モンテネグロ (ME)"},
      {u"SX", u"サンマルタン (オランダ領) (SX)"},
      {u"BQ", u"ボネール、シントユースタティウス及びサバ (BQ)"},
      // An unknown code is kept; it was lost before.
      {u"jp", u"Unknown Country (jp)"},
      {u"Jp", u"Unknown Country (Jp)"},
      {u" JP", u"Unknown Country ( JP)"},
      {u"JP ", u"Unknown Country (JP )"},
      {u"JPN", u"Unknown Country (JPN)"},
      {u"J", u"Unknown Country (J)"},
      {u"EU", u"Unknown Country (EU)"},
      {u"AP", u"Unknown Country (AP)"},
      {u"XX", u"Unknown Country (XX)"},
      {u"", u"Unknown Country"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(EncodeUtf8(c.code));
    // Both sides are turned into UTF-8 so that a failure prints readable text.
    EXPECT_EQ(EncodeUtf8(GetCountryName(c.code)), EncodeUtf8(c.shown));
  }
}

TEST(TodaysCountryRows, AreAscendingAndNewBesideTheTable) {
  std::set<TextView> codes;
  std::set<TextView> names;
  // The sets start out with the table's codes and names, so the inserts below fail on a clash with
  // the table as well as on one among the new rows.
  for (const CountryRow& row : CountryTable()) {
    codes.insert(row.code);
    names.insert(row.name);
  }
  const auto today = TodaysCountryRows();
  ASSERT_FALSE(today.empty());
  for (std::size_t i = 0; i < today.size(); ++i) {
    SCOPED_TRACE(EncodeUtf8(today[i].code));
    EXPECT_TRUE(IsTwoCapitals(today[i].code));
    if (i > 0) {
      EXPECT_LT(today[i - 1].code.view(), today[i].code.view());
    }
    EXPECT_TRUE(codes.insert(today[i].code).second);
    EXPECT_TRUE(names.insert(today[i].name).second);
  }
}

// A GNU message catalogue: every original text with its translation.
std::map<std::string, std::string> ReadMessageCatalogue(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reads four bytes in the machine's own order. The memcpy allows an unaligned offset, and a read
  // past the end gives 0, so a missing or cut-off file fails the check of the magic number.
  auto word = [&](std::size_t at) {
    std::uint32_t value = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + at, 4);
    return value;
  };
  std::map<std::string, std::string> messages;
  // The empty map returned here is what the caller's ASSERT_FALSE turns into a failure.
  if (word(0) != 0x950412deU) return messages;  // written on a machine of this byte order
  const std::uint32_t count = word(8);
  const std::uint32_t originals = word(12);
  const std::uint32_t translations = word(16);
  // A table entry is 8 bytes, the length and then the offset of the text. For entry 2 of a table
  // at 28, the length is at 28 + 16 = 44 and the offset at 48.
  auto text = [&](std::uint32_t table, std::uint32_t i) {
    const std::uint32_t length = word(table + 8 * i);
    const std::uint32_t offset = word(table + 8 * i + 4);
    // The sum is made in std::size_t because two large 32-bit values could wrap around and pass
    // the check.
    if (std::size_t{offset} + length > bytes.size()) return std::string();
    return bytes.substr(offset, length);
  };
  // The two tables run in parallel: entry i of one is the translation of entry i of the other.
  for (std::uint32_t i = 0; i < count; ++i) messages[text(originals, i)] = text(translations, i);
  return messages;
}

// The rows were generated from Debian's iso-codes; where it is installed
// they must be what it gives today: every ISO 3166-1 code the table lacks,
// with its Japanese name.
TEST(TodaysCountryRows, AreWhatIsoCodesGives) {
  const std::filesystem::path codes_file = "/usr/share/iso-codes/json/iso_3166-1.json";
  const std::filesystem::path japanese_file = "/usr/share/locale/ja/LC_MESSAGES/iso_3166-1.mo";
  if (!std::filesystem::exists(codes_file) || !std::filesystem::exists(japanese_file)) {
    GTEST_SKIP() << "iso-codes is not installed";
  }
  const std::map<std::string, std::string> japanese = ReadMessageCatalogue(japanese_file);
  ASSERT_FALSE(japanese.empty());

  std::set<std::string> kept;
  for (const CountryRow& row : CountryTable()) kept.insert(EncodeUtf8(row.code));
  std::ifstream in(codes_file);
  const nlohmann::json iso = nlohmann::json::parse(in);
  std::map<std::string, std::string> expected;
  for (const auto& entry : iso.at("3166-1")) {
    const std::string code = entry.at("alpha_2").get<std::string>();
    if (kept.count(code) != 0) continue;
    // The catalogue is keyed by the English name, not by the code. A code without a translation is
    // left out of the expected rows, so a generated row for it would fail the comparison.
    const auto name = japanese.find(entry.at("name").get<std::string>());
    if (name != japanese.end() && !name->second.empty()) expected[code] = name->second;
  }

  std::map<std::string, std::string> generated;
  for (const CountryRow& row : TodaysCountryRows()) {
    generated[EncodeUtf8(row.code)] = EncodeUtf8(row.name);
  }
  // Comparing whole maps catches a missing row, a surplus one and a changed name alike.
  EXPECT_EQ(generated, expected);
}

}  // namespace
}  // namespace ardelink::detail
