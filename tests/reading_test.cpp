#include "platform/reading.h"

#include <gtest/gtest.h>

#include "parsers/line_search.h"
#include "transport/reply_lines.h"

namespace ardelink::detail {
namespace {

using namespace reading;

struct PositionCase {
  const char16_t* text;
  std::size_t p;
  const char16_t* from;      // TextFrom(text, p)
  std::size_t n;
  const char16_t* mid;       // Mid(text, p, n)
};

// In "[組織名]  日本ネットワーク" the five characters of the label and two blanks put the value at position
// 8. A position past the end gives empty text, and a length past the end gives what there is.
TEST(ReadingRules, PositionsCountCharactersNotBytes) {
  const PositionCase cases[] = {
      {u"inetnum:      1.2.3.0 - 1.2.3.255", 15, u"1.2.3.0 - 1.2.3.255", 7, u"1.2.3.0"},
      {u"a. [IPネットワークアドレス]     192.41.192.0/24", 22, u" 192.41.192.0/24", 3, u" 19"},
      {u"[組織名]  日本ネットワーク", 8, u"日本ネットワーク", 2, u"日本"},
      {u"short", 6, u"", 3, u""},
      {u"short", 5, u"t", 3, u"t"},
      {u"", 1, u"", 1, u""},
      {u"abc", 1, u"abc", 10, u"abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::u16string(c.text).size());
    EXPECT_EQ(TextFrom(c.text, c.p), TextView(c.from));
    EXPECT_EQ(Mid(c.text, c.p, c.n), TextView(c.mid));
  }
}

TEST(ReadingRules, MarkersSearchesAndTrimming) {
  // BeginsWith needs the marker's own trailing blank; a shorter line fails.
  EXPECT_TRUE(BeginsWith(u"descr: Foo", u"descr: "));
  EXPECT_FALSE(BeginsWith(u"descr:Foo", u"descr: "));
  EXPECT_FALSE(BeginsWith(u"desc", u"descr:"));
  EXPECT_TRUE(BeginsWith(u"anything", u""));

  EXPECT_EQ(Find(u"a - b - c", u" - "), 2u);
  // From position 3 the match at 2 is passed over and the one at 6 is found, still counted from
  // the start of the text.
  EXPECT_EQ(Find(u"a - b - c", u" - ", 3), 6u);
  EXPECT_EQ(Find(u"a - b", u"/"), 0u);
  EXPECT_EQ(Find(u"abc", u'c', 4), 0u);
  EXPECT_EQ(Find(u"abc", u'c', 99), 0u);
  EXPECT_EQ(Find(u"日本(JP)", u'('), 3u);

  EXPECT_EQ(FindNoCase(u"a. [ipネットワークアドレス]", u"[IPネットワークアドレス]"), 4u);
  EXPECT_EQ(FindNoCase(u"g. [ORGANIZATION] Foo", u"[Organization]"), 4u);
  EXPECT_EQ(FindNoCase(u"g. [Org]", u"[Organization]"), 0u);

  // Position 8 is the "<", so the last "[" before it is the one at 5 and not the one at 1.
  EXPECT_EQ(FindLastBefore(u"[a] [b <-> c]", u'[', 8), 5u);
  EXPECT_EQ(FindLastBefore(u"a <-> b", u'[', 3), 0u);

  EXPECT_EQ(Trim(u"  a b  "), TextView(u"a b"));
  EXPECT_EQ(Trim(u"\u3000a "), TextView(u"\u3000a"));  // only U+0020 is a blank
  EXPECT_EQ(Trim(u"   "), TextView(u""));
  EXPECT_EQ(RemoveQuotes(u"\"Foo\" \"Bar\""), Text(u"Foo Bar"));
  EXPECT_EQ(ToUpper(u"jp"), Text(u"JP"));

  EXPECT_TRUE(EndsWith(u"(NET-1)", u')'));
  EXPECT_FALSE(EndsWith(u"", u')'));
  EXPECT_EQ(Before(u"abc-def", 4), TextView(u"abc"));
}

TEST(ReplyLines, IndexOutsideReadsEmptyAndNulCutsTheLine) {
  ReplyLines lines;
  lines.AddItem(u"first");
  // The length 8 is given because a literal read up to its NUL would end at "cut" and leave
  // nothing to test.
  lines.AddItem(Text(u"cut\0rest", 8));
  lines.AddItem(u"");
  EXPECT_EQ(lines.ListCount(), 3);
  EXPECT_EQ(lines.List(0), TextView(u"first"));
  EXPECT_EQ(lines.List(1), TextView(u"cut"));
  EXPECT_EQ(lines.List(2), TextView(u""));
  EXPECT_EQ(lines.List(3), TextView(u""));
  EXPECT_EQ(lines.List(-1), TextView(u""));
  lines.Clear();
  EXPECT_EQ(lines.ListCount(), 0);
  EXPECT_EQ(lines.List(0), TextView(u""));
}

}  // namespace
}  // namespace ardelink::detail
