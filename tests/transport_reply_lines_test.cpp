// How an answer becomes reply lines, WhoisLogs entries and trace lines:
// splitting, decoding of the whole answer, and the JIS decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/codepage.h"
#include "support/exchange_harness.h"
#include "support/fake_whois_server.h"
#include "support/recording_session.h"
#include "support/reply_fixture.h"
#include "transport/jis_decoding.h"

namespace ardelink::testing {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;

struct Answered {
  bool ok;
  std::vector<std::string> lines;
  std::vector<std::string> trace;
  std::string logs;
};

Answered Serve(Reply reply) {
  FakeWhoisServer server;
  server.AlwaysReply(std::move(reply));
  RecordingSession session(ShortWaitSettings());
  ScopedHook hook{session};
  bool ok = Exchange(session, server.host(), server.port(), "192.0.2.1");
  return {ok, ReplyLinesUtf8(session), session.TraceUtf8(), session.LogsUtf8()};
}

// The entries an answer adds to WhoisLogs, with the one of SockClose.
std::string LogsOf(const std::vector<std::string>& entries) {
  std::string logs;
  for (const auto& e : entries) logs += e + "<br>";
  return logs + "<br>";
}

TEST(ReplyLines, AnswersSplitIntoLinesLogsAndTrace) {
  struct Case {
    const char* what;
    std::string answer;
    std::vector<std::string> lines;
    std::vector<std::string> whole = {};  // in WhoisLogs and the trace, when not `lines`
  } cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b", ""}},
      {"bare LF, no final line end", "a\n\nb", {"a", "", "b"}},
      {"empty answer", "", {""}},
      {"tabs become blanks", "x\ty\t\r\n", {"x y ", ""}},
      {"one CR only; a CR elsewhere stays", "a\rb\r\r\nc\r", {"a\rb\r", "c\r"}},
      {"NUL cuts the list line only", "ab\0cd\r\nx"s, {"ab", "x"}, {"ab\0cd"s, "x"}},
      {"JIS text", "\x1b$B%M%C%H\x1b(B\r\n", {"ネット", ""}},
      {"the designations choose the mode", "\x1b(BTest\x1b$B0!\x1b$B0!\x1b(B ab", {"Test亜亜 ab"}},
      {"a stray ESC is text", "a\x1b" "b\r\n", {"a\x1b" "b", ""}},
      {"JIS out of range is NUL", "x\x1b$B !\x1b(By", {"x"}, {"x\0y"s}},
      {"code page 932", "\x93\xfa\x96\x7b (JP)", {"日本 (JP)"}},
      {"UTF-8", "Monta\xc3\xb1" "ez", {"Montañez"}},
      // JIS text is never UTF-8 above 0x7F: the ESC and what follows stay.
      {"UTF-8 skips the JIS decoding", "Monta\xc3\xb1" "ez \x1b$B%M%C%H\r\nnext",
       {"Montañez \x1b$B%M%C%H", "next"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Answered got = Serve(c.answer.empty() ? Reply::CloseSilently() : Reply::Send(c.answer));
    const auto& whole = c.whole.empty() ? c.lines : c.whole;
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.lines, c.lines);
    EXPECT_EQ(got.trace, whole);
    EXPECT_EQ(got.logs, LogsOf(whole));
  }
}

TEST(ReplyLines, CharactersSplitAcrossReadsDecodeWhole) {
  struct Case {
    const char* what;
    std::string answer;
    std::vector<std::size_t> chunks;
    std::string line;
  } cases[] = {
      {"code page 932 lead byte alone", "abc\x93\xfa\x96\x7b", {4, 1}, "abc日本"},
      {"UTF-8 first byte alone", "Monta\xc3\xb1" "ez", {6}, "Montañez"},
      {"at the end of a full read", std::string(1999, 'x') + "\x93\xfa", {2000}, std::string(1999, 'x') + "日"},
      {"JIS sequence cut", "\x1b$B%M%C%H\x1b(B", {2, 5}, "ネット"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Answered got = Serve(Reply::Chunked(c.answer, c.chunks, milliseconds(20)));
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.lines, std::vector<std::string>{c.line});
  }
}

// The lines of a real capture (UTF-8, CR LF or LF line ends).
std::vector<std::string> LinesOf(const std::string& text) {
  RecordingSession session;
  SetReplyText(session, text);
  return ReplyLinesUtf8(session);
}

TEST(ReplyLines, RealIso2022JpAnswerDecodesToItsJapaneseText) {
  for (const char* name : {"whoisclientnet-192.41.192.0-ja-fragment",
                           "whoisclientnet-27.80.0.0-ja-allocation-fragment"}) {
    SCOPED_TRACE(name);
    std::string base = "real/jpnic/"s + name;
    Answered got = Serve(Reply::Send(ReadTestData(base + ".iso2022jp.bin")));
    std::vector<std::string> expected = LinesOf(ReadTestData(base + ".txt"));
    ASSERT_TRUE(got.ok);
    // Five banner lines come first; then the text, line for line.
    ASSERT_EQ(got.lines.size(), expected.size() + 5);
    EXPECT_EQ(std::vector<std::string>(got.lines.begin() + 5, got.lines.end()), expected);
  }
}

TEST(ReplyLines, RealUtf8AnswerIsReadAsUtf8) {
  const std::string bytes =
      ReadTestData("real/lacnic/idx351320131-177.228.94.39-mx-abbreviated-cidr-utf8.crlf.txt");
  // Half of the answer per read, so the accented letter may fall anywhere.
  Answered got = Serve(Reply::Chunked(bytes, {bytes.size() / 2}, milliseconds(10)));
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.lines, LinesOf(bytes));
  EXPECT_NE(std::find(got.lines.begin(), got.lines.end(),
                      "responsible: Hector Javier Villa Montañez"),
            got.lines.end());
}

// The answer taken apart the plain way: the whole text decoded, JIS
// decoded from that text, then split; each line once for the trace and
// WhoisLogs and once, up to a NUL, for the list.
Answered Plainly(const std::string& bytes) {
  detail::Text text =
      detail::IsUtf8WithHighByte(bytes) ? detail::DecodeUtf8(bytes) : detail::DecodeCp932(bytes);
  if (!detail::IsUtf8WithHighByte(bytes)) text = detail::DecodeJisText(text);
  std::replace(text.begin(), text.end(), u'\t', u' ');
  Answered out{true, {}, {}, {}};
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = text.find(u'\n', start);
    detail::Text line = text.substr(start, lf == detail::Text::npos ? detail::Text::npos : lf - start);
    if (lf != detail::Text::npos && !line.empty() && line.back() == u'\r') line.pop_back();
    const std::string utf8 = detail::EncodeUtf8(line);
    out.trace.push_back(utf8);
    out.logs += utf8 + "<br>";
    out.lines.push_back(detail::EncodeUtf8(line.substr(0, line.find(u'\0'))));
    if (lf == detail::Text::npos) break;
    start = lf + 1;
  }
  out.logs += "<br>";  // the close's entry
  return out;
}

std::vector<std::string> RealCaptures() {
  std::vector<std::string> files;
  const std::filesystem::path root = std::filesystem::path(ARDELINK_TEST_DATA_DIR) / "real";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().filename() != "SOURCES.md") {
      files.push_back(std::filesystem::relative(entry.path(), root.parent_path()).string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every real capture, and answers large enough to leave the small receive
// buffer, give what the plain way gives, whatever the reads.
TEST(ReplyLines, EveryAnswerGivesWhatThePlainWayGives) {
  std::vector<std::pair<std::string, std::string>> answers;
  std::string all;
  for (const std::string& file : RealCaptures()) {
    answers.emplace_back(file, ReadTestData(file));
    all += answers.back().second;
  }
  ASSERT_GE(answers.size(), 40U);
  const std::string jis = ReadTestData("real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin");
  std::string many_jis;
  while (many_jis.size() < (std::size_t{300} << 10)) many_jis += jis;
  answers.emplace_back("every capture at once", all);
  answers.emplace_back("300 KiB of JIS", many_jis);
  answers.emplace_back("JIS after a code page 932 byte", "\x93\xfa " + jis);
  for (const auto& [what, bytes] : answers) {
    SCOPED_TRACE(what);
    const Answered expected = Plainly(bytes);
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{1500}}) {
      const Answered got =
          Serve(chunk == 0 ? Reply::Send(bytes) : Reply::Chunked(bytes, {chunk}, milliseconds(5)));
      ASSERT_TRUE(got.ok);
      EXPECT_EQ(got.lines, expected.lines);
      EXPECT_EQ(got.trace, expected.trace);
      EXPECT_EQ(got.logs, expected.logs);
    }
  }
}

TEST(JisDecoding, JisToSjisMapsRowAndCellOrGivesZeros) {
  struct Case {
    std::uint8_t j1, j2, s1, s2;
  } cases[] = {
      {0x21, 0x21, 0x81, 0x40}, {0x22, 0x21, 0x81, 0x9F}, {0x7E, 0x7E, 0xEF, 0xFC},
      {0x25, 0x4D, 0x83, 0x6C},  // ネ
      {0x5F, 0x21, 0xE0, 0x40},  // the first row above the 0x9F lead bytes
      {0x20, 0x21, 0, 0},       {0x7F, 0x21, 0, 0},       {0x21, 0x7F, 0, 0},
      {0x21, 0x20, 0, 0},  // odd row, cell 0
      {0x22, 0x20, 0x81, 0x9E},  // even row, cell 0: shifted into range
      {0x21, 0x1B, 0, 0},       {0xFF, 0xFF, 0, 0},
  };
  for (const auto& c : cases) {
    std::uint8_t j1 = c.j1, j2 = c.j2;
    detail::JisToSjis(j1, j2);
    EXPECT_EQ(j1, c.s1) << int(c.j1) << "," << int(c.j2);
    EXPECT_EQ(j2, c.s2) << int(c.j1) << "," << int(c.j2);
  }
}

TEST(JisDecoding, DecodeJisTextFollowsTheDesignations) {
  using namespace std::string_literals;
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"", u""},
      {u"plain text, no escape", u"plain text, no escape"},
      {u"\x1b$B%M%C%H\x1b(B", u"ネット"},
      {u"\x1b(BTest\x1b$B0!\x1b(B", u"Test亜"},          // ASCII designated first
      {u"a\x1b$B%M\x1b$B%Mb", u"aネネ"},                 // designated again: still two-byte
      {u"\x1b$@%M\x1b(Jab\x1b(B", u"ネab"},               // the older JIS X 0208, JIS Roman
      {u"a\x1b" u"b", u"a\x1b" u"b"},                    // a stray ESC is text
      {u"\x1b$B%M\x1b%M\x1b(B", u"ネ\x1bネ"},             // also in two-byte mode
      {u"\x1b(I12\x1b$(D+!", u"\x1b(I12\x1b$(D+!"},       // sets we do not read
      {u"\x1b$A0!", u"\x1b$A0!"},
      {u"ab\x1b", u"ab\x1b"},                            // ESC at the very end
      {u"\x1b$", u"\x1b$"},                              // cut-off sequences
      {u"\x1b(", u"\x1b("},
      {u"\x1b$B%M\x1b(", u"ネ\x1b"},                      // in a run: the "(" is its lone last
      {u"\x1b$B%M%", u"ネ"},                             // cut-off run drops its lone last character
      {u"\x1b$B%\x1b(B%M", u"%M"},                        // ... before an escape too
      {u"\x1b$B%M%\r\n%M", u"ネ\r\n%M"},                 // a line end returns to one byte
      {u"\x1b$B%M\nab\x1b$B%M\x1b(B\r\n", u"ネ\nabネ\r\n"},
      {u"\x1b$B\x1b$B%M", u"ネ"},
      {u"\x1b$Bア!", std::u16string(1, u'\0')},  // beyond 7 bits: out of range
      {u"\x1b$B !%M", u"\0ネ"s},                  // a blank in a run: out of range
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::DecodeJisText(c.in), c.out) << detail::EncodeUtf8(c.in);
    // Text of 7 bits decodes the same from its bytes.
    if (std::all_of(c.in.begin(), c.in.end(), [](char16_t u) { return u < 0x80; })) {
      EXPECT_EQ(detail::DecodeJisBytes(std::string(c.in.begin(), c.in.end())), c.out);
    }
  }
}

}  // namespace
}  // namespace ardelink::testing
