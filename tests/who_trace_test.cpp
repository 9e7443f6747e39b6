// The trace file and the transcript of whole lookups.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ardelink/who.h"
#include "lookup/trace_file.h"
#include "platform/codepage.h"
#include "support/fake_whois_server.h"
#include "support/registry_servers.h"
#include "support/reply_fixture.h"
#include "support/work_dir.h"

namespace ardelink {
namespace {

using testing::JpnicBusy;
using testing::ListenerForCount;
using testing::NothingHere;
using testing::ReadTestData;
using testing::RegistryServers;
using testing::Reply;
using testing::WorkDir;
using ::testing::ElementsAreArray;
using ::testing::IsSupersetOf;

// Runs whole lookups against fake registries and compares what they leave in WhoisTrace.txt and in
// WhoisLogs. The fixture supplies a work directory and the servers; a test sets replies, runs
// GetIPInfo and then reads the file back. TraceLines checks the line ends and turns the file into
// UTF-8, Masked takes out the clock values, and LinesOf and Stars build the expected lines from
// the same replies the servers sent. The follow-up banners are a table of cases, each cut short at
// a chosen query by a listener that stops answering.
constexpr char kJpnicAnswer[] = "real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin";
constexpr char kKrnicAnswer[] = "real/krnic/idx76299059178-211.222.66.x-oldest-format-fragment.txt";

// The reply's lines as the transport splits them: at LF, one CR before it
// dropped; the text after the last LF is a line too.
std::vector<std::string> LinesOf(const std::string& text) {
  // For example "a\r\nb\n" gives "a", "b" and an empty last line, and an empty text gives one
  // empty line.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
    std::size_t end = lf;
    // An empty line has end equal to start; the first test then keeps text[end - 1] from reading
    // before the line, which at the start of the text would be out of bounds.
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// The trace file's lines in UTF-8. Every line must end with CR LF.
std::vector<std::string> TraceLines(const WorkDir& dir) {
  const std::string bytes = dir.Read("WhoisTrace.txt");
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = bytes.substr(start, end - start);
    // A lone LF means a line was written without its CR. EXPECT lets the loop go on, so one run
    // reports the other bad lines too.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    // Splitting before decoding works because no second byte of a code page 932 character has the
    // value of CR or LF.
    lines.push_back(detail::EncodeUtf8(detail::DecodeCp932(line)));
  }
  // `start` stands just past the last CR LF, so it equals the size only when nothing follows; an
  // empty file passes with 0 and 0.
  EXPECT_EQ(start, bytes.size()) << "text after the last CR LF";
  return lines;
}

// Time values masked: the formats are checked, then every number is "N".
std::vector<std::string> Masked(std::vector<std::string> lines) {
  // The exact format has to be checked before the digits are replaced: "2024/1/2" and "2024/01/02"
  // both become "N/N/N" and could not be told apart afterwards.
  const std::regex number("[0-9]+");
  const std::regex start_time(R"(\*{26} Start Time : \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})");
  // The minutes are optional: "1 Min 2.345 Sec" matches and becomes "N Min N.N Sec", while a
  // lookup of under a minute gives "N.N Sec".
  const std::regex elapsed(R"(\*{26} Elapsed Time : (\d+ Min )?\d+\.\d{3} Sec)");
  for (std::string& line : lines) {
    // Lines other than the two with times keep their numbers, so addresses and ranges are still
    // compared exactly.
    if (line.starts_with("************************** Start Time : ")) {
      EXPECT_TRUE(std::regex_match(line, start_time)) << line;
      line = std::regex_replace(line, number, "N");
    } else if (line.starts_with("************************** Elapsed Time : ")) {
      EXPECT_TRUE(std::regex_match(line, elapsed)) << line;
      line = std::regex_replace(line, number, "N");
    }
  }
  return lines;
}

// The trace's banner has 26 asterisks in front and none behind, unlike the transcript's, which has
// 25 on both sides.
std::string Stars(std::string_view text) { return "************************** " + std::string(text); }

class WhoTraceTest : public ::testing::Test {
 protected:
  // The settings are handed over when the Who is built. Tests that need a changed bound or port
  // build their own Who from an altered copy.
  std::unique_ptr<Who> MakeWho() {
    auto who = std::make_unique<Who>(servers.MakeSettings());
    who->FileLog(kTrue);
    return who;
  }
  // Declared before `servers`, so the work directory is made first and removed last.
  WorkDir dir;
  RegistryServers servers;
};

// Compares the complete file, so an extra, missing or misplaced line fails the test, not just a
// wrong one.
TEST_F(WhoTraceTest, LookupAnsweredAtTheSecondTurnLineByLine) {
  servers.Answer(Registry::kKrnic, Reply::Send(ReadTestData(kKrnicAnswer)));
  Who who(servers.MakeSettings());
  who.FileLog(kTrue);
  who.AllLog(kTrue);
  ASSERT_EQ(who.GetIPInfo("211.222.66.130"), "OK");

  std::vector<std::string> expected = {
      Stars("Whois Request Start IP-Address:211.222.66.130"),
      Stars("Start Time : N/N/N N:N:N"),
      "",
      Stars("127.0.0.2 Start"),
  };
  // JPNIC was given no answer, so its server sends its nothing-found reply. Those lines are
  // traced, but no result line follows them.
  for (const auto& line : LinesOf(NothingHere(Registry::kJpnic).bytes)) expected.push_back(line);
  expected.push_back(Stars("127.0.0.3 Start"));
  for (const auto& line : LinesOf(ReadTestData(kKrnicAnswer))) expected.push_back(line);
  // The result line comes after the lines of the reply it was read from: the address, the range in
  // brackets, the organisation and the country code.
  expected.push_back("211.222.66.130:(211.222.66.128-211.222.66.255) KORNET (KR)");
  expected.push_back(Stars("Whois Request End IP-Address:211.222.66.130"));
  expected.push_back(Stars("Elapsed Time : N.N Sec"));
  expected.push_back("");
  EXPECT_THAT(Masked(TraceLines(dir)), ElementsAreArray(expected));
}

TEST_F(WhoTraceTest, JapaneseLinesInCodePage932) {
  servers.Answer(Registry::kJpnic, Reply::Send(ReadTestData(kJpnicAnswer)));
  const auto who = MakeWho();
  ASSERT_EQ(who->GetIPInfo("192.41.192.10"), "OK");
  const std::string result =
      "192.41.192.10:(192.41.192.0-192.41.192.255) 社団法人 日本ネットワークインフォメーションセンター (JP)";
  // Looks for the raw bytes, so the encoding of the file itself is checked; TraceLines below
  // decodes it and would show the text but not these bytes.
  EXPECT_NE(dir.Read("WhoisTrace.txt").find(detail::EncodeCp932(detail::DecodeUtf8(result)) + "\r\n"),
            std::string::npos);
  // The first line comes from the reply, the second is the lookup's own result; both have to
  // survive the way from ISO-2022-JP to code page 932.
  EXPECT_THAT(TraceLines(dir),
              IsSupersetOf(std::vector<std::string>{"Network Information: [ネットワーク情報]", result}));
}

TEST_F(WhoTraceTest, EmptyAddressLeavesOnlyTheHeader) {
  const auto who = MakeWho();
  ASSERT_EQ(who->GetIPInfo(""), "Request String Not found");
  // The request stops before any registry is asked, so neither a turn's banner nor the end lines
  // appear. The last element is a std::string because the braced list needs one element type.
  EXPECT_THAT(Masked(TraceLines(dir)),
              ElementsAreArray({Stars("Whois Request Start IP-Address:"),
                                Stars("Start Time : N/N/N N:N:N"), std::string()}));
}

// No registry has an answer set, so each lookup ends in NotFound, yet still writes a full trace to
// tell the requests apart by address.
TEST_F(WhoTraceTest, CreatedAnewUnlessLogAppend) {
  const auto who = MakeWho();
  ASSERT_EQ(who->GetIPInfo("192.0.2.1"), "NotFound");
  ASSERT_EQ(who->GetIPInfo("192.0.2.2"), "NotFound");
  std::vector<std::string> lines = TraceLines(dir);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), Stars("Whois Request Start IP-Address:192.0.2.2"));
  // The file holds one request: the first lookup's lines are gone, not pushed further down.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), lines.front()), 1);

  who->LogAppend(kTrue);
  ASSERT_EQ(who->GetIPInfo("192.0.2.3"), "NotFound");
  lines = TraceLines(dir);
  // The request for .2 is still at the top after the one for .3, so appending kept the old lines.
  EXPECT_EQ(lines.front(), Stars("Whois Request Start IP-Address:192.0.2.2"));
  EXPECT_THAT(lines, IsSupersetOf(std::vector<std::string>{
                         Stars("Whois Request Start IP-Address:192.0.2.3"),
                         Stars("Whois Request End IP-Address:192.0.2.3")}));
}

TEST_F(WhoTraceTest, RetryOverEndsWithoutTheEndLines) {
  servers.Answer(Registry::kJpnic, JpnicBusy());
  const auto who = MakeWho();
  ASSERT_EQ(who->GetIPInfo("192.0.2.1"), "127.0.0.2 Retry Count Over IP Address:192.0.2.1");
  const std::vector<std::string> lines = TraceLines(dir);
  ASSERT_FALSE(lines.empty());
  // The message that GetIPInfo returns is also the last line of the file, with no End banner,
  // Elapsed Time or empty line after it.
  EXPECT_EQ(lines.back(), "127.0.0.2 Retry Count Over IP Address:192.0.2.1");
  // Eleven busy lines but a single Start banner: the retries belong to one turn and do not
  // announce themselves anew.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "JPNIC is Busy Retry to 192.0.2.1"), 11);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), Stars("127.0.0.2 Start")), 1);
}

TEST_F(WhoTraceTest, UnwritableTraceFileNeverStopsALookup) {
  // A directory under the file's name makes opening it for writing fail whatever rights the test
  // runs with, where a read-only file would not stop root.
  std::filesystem::create_directory(dir.path() / "WhoisTrace.txt");
  servers.Answer(Registry::kKrnic, Reply::Send(ReadTestData(kKrnicAnswer)));
  const auto who = MakeWho();
  EXPECT_EQ(who->GetIPInfo("211.222.66.130"), "OK");
  EXPECT_EQ(who->Organization(), "KORNET");
  EXPECT_THAT(who->TraceError(), ::testing::EndsWith("/WhoisTrace.txt: Is a directory"));
  // The next lookup without FileLog has nothing to say.
  who->FileLog(kFalse);
  // The error belongs to one lookup: the next one clears it, even though the directory is still in
  // the way.
  who->GetIPInfo("211.222.66.130");
  EXPECT_EQ(who->TraceError(), "");
}

// Answers of line ends, 32 MiB of trace without a bound: the file stops at
// its bound and says so in its last line, however many lookups append.
TEST_F(WhoTraceTest, TraceStopsAtItsBound) {
  // 100000 line ends split into 100001 empty lines; with CR LF for each that is about 200 KB from
  // one reply, four times the bound set below.
  servers.Answer(Registry::kJpnic, Reply::Send(std::string(100000, '\n')));
  Settings settings = servers.MakeSettings();
  // Has to be set before the Who is built from these settings.
  settings.trace_size_limit = 50000;
  Who who(settings);
  who.FileLog(kTrue);
  who.LogAppend(kTrue);
  for (int i = 0; i < 3; ++i) who.GetIPInfo("192.0.2.1");
  // Reaching the bound does not count as an error of the trace file.
  EXPECT_EQ(who.TraceError(), "");
  const std::vector<std::string> lines = TraceLines(dir);
  // The closing line fits within the bound too. The lower limit below shows that the file was
  // filled almost to the end and not cut off early.
  EXPECT_LE(dir.Read("WhoisTrace.txt").size(), settings.trace_size_limit);
  EXPECT_GT(dir.Read("WhoisTrace.txt").size(), settings.trace_size_limit - 100);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), detail::EncodeUtf8(detail::TraceLimitLine()));
  // The second and third lookups find the file already full and must not add the closing line
  // again.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), lines.back()), 1);
  EXPECT_EQ(lines.front(), Stars("Whois Request Start IP-Address:192.0.2.1"));

  // Started anew by the next lookup, it takes lines again.
  who.LogAppend(kFalse);
  // Needed for the checks below: with the flood still set, the new file would run into its bound
  // again.
  servers.Answer(Registry::kJpnic, NothingHere(Registry::kJpnic));
  who.GetIPInfo("192.0.2.2");
  // The empty line after Elapsed Time is last, so this lookup was traced to its end.
  EXPECT_EQ(Masked(TraceLines(dir)).back(), "");
  EXPECT_EQ(TraceLines(dir).front(), Stars("Whois Request Start IP-Address:192.0.2.2"));
}

TEST(StartTraceFileAnew, EmptiesTheFileOrSaysWhyNot) {
  WorkDir dir;
  { std::ofstream(dir.path() / "WhoisTrace.txt") << "old lines\r\n"; }
  // An empty string means success; the file is then present with no content, not removed.
  EXPECT_EQ(StartTraceFileAnew(), "");
  EXPECT_TRUE(dir.Exists("WhoisTrace.txt"));
  EXPECT_EQ(dir.Read("WhoisTrace.txt"), "");
  // The name has to be free before create_symlink can use it.
  std::filesystem::remove(dir.path() / "WhoisTrace.txt");
  std::filesystem::create_symlink(dir.path() / "elsewhere", dir.path() / "WhoisTrace.txt");
  EXPECT_THAT(StartTraceFileAnew(), ::testing::EndsWith("/WhoisTrace.txt: a symbolic link"));
  // exists follows links, so this looks at the target: opening the file through the link would
  // have created it.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere"));
}

// The banners of the follow-up queries, with their odd texts as they are.
struct BannerCase {
  const char* name;
  // The registry whose server is replaced by a listener with the replies below.
  Registry registry;
  std::vector<std::string> replies;  // then connections are refused
  std::vector<std::string> trace;    // in this order in the trace
  std::vector<std::string> logs;     // in this order in WhoisLogs
};

void PrintTo(const BannerCase& c, std::ostream* out) { *out << c.name; }

class FollowUpBanners : public WhoTraceTest, public ::testing::WithParamInterface<BannerCase> {};

// A case gets as far as its replies last: with one reply the first follow-up is refused, with two
// the second. The record may hold the address, yet a refused follow-up makes the lookup end in
// NotFound.
TEST_P(FollowUpBanners, InTraceAndTranscript) {
  const BannerCase& c = GetParam();
  ListenerForCount listener(RegistryServers::Host(c.registry), c.replies);
  Settings settings = servers.MakeSettings();
  // Points this one registry at the listener; the others keep the fake servers' ports.
  settings.server(c.registry).port = listener.port();
  if (c.registry == Registry::kRadb) {
    servers.Answer(Registry::kArin,
                   {Reply::Send("OrgName:    Example\nNetRange:   44.0.0.0 - 44.255.255.255\n"
                                "Parent:     \nTechHandle: EX12-ARIN\n"),
                    Reply::Send("Country:    US\n")});
  }
  Who who(settings);
  who.FileLog(kTrue);
  ASSERT_EQ(who.GetIPInfo("198.51.100.7"), "NotFound");

  const std::vector<std::string> lines = TraceLines(dir);
  auto at = lines.begin();
  for (const std::string& want : c.trace) {
    // The search starts at the last match, so the order counts and other lines may stand in
    // between. The match itself is not stepped over, so two equal texts in a row would both be met
    // by one line.
    at = std::find(at, lines.end(), want);
    ASSERT_NE(at, lines.end()) << want;
  }
  const std::string logs = who.WhoisLogs();
  std::size_t pos = 0;
  for (const std::string& want : c.logs) {
    pos = logs.find("************************* " + want + " *************************<br>", pos);
    ASSERT_NE(pos, std::string::npos) << want << "\nin " << logs;
  }
}

// A follow-up's connection that is refused fails at once with the refusal.
const std::string kRefused = "connect:接続が拒否された。";

// Runs when gtest sets up the parameters, before any fixture exists. Trace and transcript word
// some banners differently, such as "Start21 abnormal end" and "Start3 Abnormal End", and both are
// compared to the letter.
std::vector<BannerCase> BannerCases() {
  // Has an organisation and a range but no country, which makes the lookup ask for the TechHandle.
  const std::string record =
      "OrgName:    Example\nNetRange:   198.51.100.0 - 198.51.100.255\nTechHandle: EX12-ARIN\n";
  // Still gives no country, so a further query, "P ! EX12-ARIN", follows.
  const std::string no_country = "Handle:     EX12-ARIN\n";
  // A list instead of a record: the lookup picks a net's handle from it, and if that record has no
  // country either, asks for its TechHandle as Start5.
  const std::string list = ReadTestData("real/arin/idx56984173474-72.5.124.55-old-list-2006.txt");
  const std::string routes =
      ReadTestData("real/radb/idx74711386113-44.30.122.0-24-less-and-more-specific.txt");
  return {
      {"ArinStart2", Registry::kArin, {record},
       {Stars("127.0.0.5 Start2 (EX12-ARIN)"), kRefused, Stars("127.0.0.5 Start2 abnormal end"),
        Stars("Whois Request End IP-Address:198.51.100.7")},
       {"127.0.0.5 Start2", "127.0.0.5 Start2 Abnormal end"}},
      {"ArinStart3", Registry::kArin, {record, no_country},
       {Stars("127.0.0.5 Start2 (EX12-ARIN)"), Stars("127.0.0.5 Start3 (P ! EX12-ARIN)"),
        kRefused, Stars("127.0.0.5 Start21 abnormal end")},
       {"127.0.0.5 Start2", "127.0.0.5 Start3 (P ! EX12-ARIN)", "127.0.0.5 Start3 Abnormal End"}},
      {"ArinStart4", Registry::kArin, {list},
       {Stars("127.0.0.5 Start4 (NET-72-5-124-0-1)"), kRefused},
       {"127.0.0.5 Start4 (NET-72-5-124-0-1)"}},
      {"ArinStart5", Registry::kArin, {list, record},
       {Stars("127.0.0.5 Start4 (NET-72-5-124-0-1)"), Stars("127.0.0.5 Start5 (EX12-ARIN)"),
        kRefused},
       {"127.0.0.5 Start4 (NET-72-5-124-0-1)", "127.0.0.5 Start5 (EX12-ARIN)"}},
      {"RadbStart2", Registry::kRadb, {routes},
       {Stars("127.0.0.8 Start2 (MAINT-ARDC)"), kRefused,
        Stars("127.0.0.8 Start2 Abnormal End")},
       {"127.0.0.8 Start2 (MAINT-ARDC)", "127.0.0.8 Start2 Abnormal End"}},
  };
}

INSTANTIATE_TEST_SUITE_P(Paths, FollowUpBanners, ::testing::ValuesIn(BannerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WhoTraceTest, TranscriptAfterAFirstAttemptJpnicAnswer) {
  // Without AllLog: the reply's lines, then the empty entries of the
  // exchange's close and of the request's end.
  servers.Answer(Registry::kJpnic, Reply::Send(ReadTestData(kJpnicAnswer)));
  Who who(servers.MakeSettings());
  ASSERT_EQ(who.GetIPInfo("192.41.192.10"), "OK");
  std::string expected;
  const std::string answer = ReadTestData(kJpnicAnswer);
  // The whole reply is converted before it is split, since ISO-2022-JP text depends on the escape
  // sequences that came before it.
  for (const auto& line : LinesOf(testing::Iso2022JpToUtf8(answer))) expected += line + "<br>";
  EXPECT_EQ(who.WhoisLogs(), expected + "<br><br>");
}

// AllLog adds the banners of the request and of each turn, and the reply of the registry that
// found nothing. An empty entry closes each exchange.
TEST_F(WhoTraceTest, TranscriptWithAllLog) {
  servers.Answer(Registry::kKrnic, Reply::Send(ReadTestData(kKrnicAnswer)));
  Who who(servers.MakeSettings());
  who.AllLog(kTrue);
  ASSERT_EQ(who.GetIPInfo("211.222.66.130"), "OK");
  const std::string a25 = "************************* ";
  const std::string z25 = " *************************";
  // Not the trace's wording: here the colon has a blank on both sides, and the End banner below
  // carries no address.
  std::string expected = a25 + "Whois Request Start IP-Address : 211.222.66.130" + z25 + "<br>";
  expected += a25 + "127.0.0.2 Start" + z25 + "<br>";
  for (const auto& line : LinesOf(NothingHere(Registry::kJpnic).bytes)) expected += line + "<br>";
  expected += "<br>";
  expected += a25 + "127.0.0.3 Start" + z25 + "<br>";
  for (const auto& line : LinesOf(ReadTestData(kKrnicAnswer))) expected += line + "<br>";
  expected += "<br>";
  expected += a25 + "Whois Request End" + z25 + "<br>";
  // The empty entry of the request's end, the last one in the transcript.
  expected += "<br>";
  EXPECT_EQ(who.WhoisLogs(), expected);
}

}  // namespace
}  // namespace ardelink
