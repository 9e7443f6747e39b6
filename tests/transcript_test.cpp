// WhoisLogs: room made once for an answer's entries, within the bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lookup/transcript.h"
#include "platform/codepage.h"

namespace ardelink::testing {
namespace {

using detail::Text;

struct Case {
  const char* what;
  std::vector<Text> entries;
  std::size_t limit;
  Text feed = u"<br>";
};

// The entries of one answer after a banner: the room made for them holds
// them all, so the transcript is not copied while they are appended, and
// what it holds is what appending alone gives.
TEST(Transcript, RoomForAnAnswerIsMadeOnceAndChangesNothing) {
  const Case cases[] = {
      {"plain lines", {u"inetnum: 192.0.2.0 - 192.0.2.255", u"", u"country: JP"}, 1000},
      {"Japanese and a pair", {u"組織名 ネット", u"\U0001F600 x", u"Montañez"}, 1000},
      {"a line feed", {std::u16string(100000, u'a'), u"b"}, 1u << 20, u"\n"},
      {"cut short by the bound", {std::u16string(500, u'ネ'), std::u16string(600, u'x'), u"y"}, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    detail::Transcript plain(c.limit);
    detail::Transcript expected(c.limit);
    plain.SetFeed(c.feed);
    expected.SetFeed(c.feed);
    plain.Append(u"*** banner ***");
    expected.Append(u"*** banner ***");
    std::size_t characters = 0, bytes = 0;
    for (const auto& e : c.entries) {
      characters += e.size();
      bytes += detail::Utf8Length(e);
      expected.Append(e);
    }
    plain.Expect(c.entries.size(), characters, bytes);
    const char* before = plain.utf8().data();
    for (const auto& e : c.entries) plain.Append(e);
    plain.Append(u"");  // the close's entry
    expected.Append(u"");
    EXPECT_EQ(plain.utf8().data(), before);
    EXPECT_EQ(plain.utf8(), expected.utf8());
    EXPECT_EQ(plain.characters(), expected.characters());
  }
}

// An entry left out for the bound marks the transcript cut until it is
// cleared; a bound of 0 keeps none by design and is never cut.
TEST(Transcript, KnowsWhetherTheBoundLeftAnEntryOut) {
  struct CutCase {
    const char* what;
    std::size_t limit;
    bool cut;
  };
  const CutCase cases[] = {
      {"room for all", 100, false},
      {"exactly full", 14, false},  // "0123456789" + "<br>"
      {"one unit short", 13, true},
      {"keeps none", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    detail::Transcript transcript(c.limit);
    EXPECT_FALSE(transcript.cut());
    transcript.Append(u"0123456789");
    EXPECT_EQ(transcript.cut(), c.cut);
    if (c.cut) {
      transcript.Append(u"");  // what fits after a cut does not undo it
      EXPECT_TRUE(transcript.cut());
    }
    transcript.clear();
    EXPECT_FALSE(transcript.cut());
  }
}

TEST(Transcript, Utf8LengthIsWhatEncodingGives) {
  for (const Text& text : {Text(u""), Text(u"abc"), Text(u"ñネ\U0001F600"), Text(u"\xD800" u"A"),
                           Text(u"a\xDC00"), Text(u"\xD800")}) {
    EXPECT_EQ(detail::Utf8Length(text), detail::EncodeUtf8(text).size());
  }
}

}  // namespace
}  // namespace ardelink::testing
