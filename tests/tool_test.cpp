// The command-line tool end to end: the built binary runs as a child process
// against eight loopback WHOIS servers that this test starts.

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child_process.h"
#include "support/fake_whois_server.h"
#include "support/reply_fixture.h"
#include "support/tool_home.h"

namespace ardelink::testing {
namespace {

using std::chrono::milliseconds;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The build defines this macro; when it is empty, ToolTest::SetUp skips the test instead of trying
// to start a child.
constexpr std::string_view kToolPath = ARDELINK_TOOL_PATH;

constexpr std::array<std::string_view, 8> kRegistries = {
    "jpnic", "krnic", "apnic", "arin", "ripe", "lacnic", "radb", "afrinic"};

// The raw bytes as the server sends them, banner included; JpnicBanner() cuts its text out of the
// same file.
constexpr std::string_view kJapaneseReplyFile =
    "real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin";
// The decoded text from the end of the banner on: the transcript test puts JpnicBanner() in front
// of it to get the whole reply.
constexpr std::string_view kJapaneseReplyText =
    "real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.txt";

// The values the tool is expected to read out of the Japanese reply. The Japanese name is the
// default for the organization, the English one takes its place with -e.
constexpr std::string_view kOrgJapanese =
    "社団法人 日本ネットワークインフォメーションセンター";
constexpr std::string_view kOrgEnglish = "Japan Network Information Center";
// The separator is a wide wave character, not the ASCII "~", and the tests compare it byte for
// byte as UTF-8.
constexpr std::string_view kRange = "192.41.192.0 ～ 192.41.192.255";
constexpr std::string_view kCountry = "日本 (JP)";
// Must stay the address of entry 0 of kRegistries, which SetUp starts on 127.0.0.2.
constexpr std::string_view kJpnicHost = "127.0.0.2";

// The five banner lines that open every JPNIC reply (ASCII, CR LF).
std::string JpnicBanner() {
  // The banner is whatever stands before the first "Network Information" in the recorded reply, so
  // it follows the data file. The file is read again on each call.
  const std::string reply = ReadTestData(kJapaneseReplyFile);
  return reply.substr(0, reply.find("Network Information"));
}

// Splits at LF and drops one CR before it. A final line end adds no empty entry, so "a\r\nb\n"
// gives "a" and "b", while an empty line in the middle is kept as "". The row counts in the tests
// rely on both.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The fixture all tests here build on. SetUp starts one fake server for each registry and gives it
// a default answer; a test may then replace handlers, and must do so before it calls Run, which
// starts the child with --server options that point at these servers. Afterwards the test compares
// the child's output and exit status with what the servers saw, through Queries() and
// ConnectionCount().
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, so servers_ stays empty in a skipped test.
    if (kToolPath.empty()) GTEST_SKIP() << "the tool is not built";
    // Each test's runs keep their answers in a folder of its own, never in
    // the user's: the children inherit these.
    ASSERT_FALSE(home_.path().empty());
    KeepToolCacheIn(home_.path());
    for (std::size_t i = 0; i < kRegistries.size(); ++i) {
      servers_.push_back(
          std::make_unique<FakeWhoisServer>("127.0.0." + std::to_string(i + 2)));
    }
    // Every registry answers "nothing here" at once unless a test says
    // otherwise, so no lookup ever waits for a wait limit.
    nothing_here_.assign(kRegistries.size(), Reply::Send("% No entries found for this query.\r\n"));
    // The indexes follow kRegistries: 3 is arin and 6 is radb, which get a not-found text of their
    // own in place of the shared one.
    nothing_here_[3] = Reply::Send("No match found for the query.\r\n");
    nothing_here_[6] = Reply::Send(ReadTestData("real/radb/netology-192.168.0.107-no-entries.txt"));
    // Starts at 1 because JPNIC's not-found reply has to carry its banner; AnswerJapanese sets
    // that handler on the next line.
    for (std::size_t i = 1; i < kRegistries.size(); ++i) server(i).AlwaysReply(nothing_here_[i]);
    AnswerJapanese({"192.41.192.1"});
  }

  // Every registry resets the connection on `address` instead of answering:
  // a lookup of it reaches no registry.
  void ResetOn(std::string address) {
    for (std::size_t i = 1; i < kRegistries.size(); ++i) {
      // The usual reply is copied into the handler, so queries for other addresses still get this
      // registry's own not-found text.
      server(i).SetHandler([address, usual = nothing_here_[i]](std::string_view query) {
        return query == address ? Reply::Reset() : usual;
      });
    }
    const std::string found = ReadTestData(kJapaneseReplyFile);
    jpnic().SetHandler([address, found](std::string_view query) {
      if (query == address) return Reply::Reset();
      if (query == "192.41.192.1") return Reply::Send(found);
      return Reply::Send(JpnicBanner() + "No match!!\r\n");
    });
  }

  // The index is the position in kRegistries. There is no bounds check, and SetUp must have filled
  // servers_ first.
  FakeWhoisServer& server(std::size_t i) { return *servers_[i]; }
  FakeWhoisServer& jpnic() { return server(0); }

  // One connection to each registry of the chain, none to AFRINIC.
  void ExpectEachTurnConnectedOnce() {
    // The counts are exact, so this fits a single run of one address that no registry answers,
    // with --attempts 1: a further attempt could connect again, and an answer would end the chain
    // early.
    for (std::size_t i = 0; i < kRegistries.size(); ++i) {
      EXPECT_EQ(server(i).ConnectionCount(), kRegistries[i] == "afrinic" ? 0U : 1U)
          << kRegistries[i];
    }
  }

  // JPNIC answers the real Japanese reply for `answered` and "No match!!"
  // for anything else.
  void AnswerJapanese(std::vector<std::string> answered) {
    // The captures are built once, when the handler is set, so the data file is not read for each
    // query. The match is on the exact text: a query with a stray blank around the address would
    // get "No match!!".
    jpnic().SetHandler([answered = std::move(answered), found = ReadTestData(kJapaneseReplyFile),
                        no_match = JpnicBanner() + "No match!!\r\n"](std::string_view query) {
      for (const std::string& a : answered) {
        if (query == a) return Reply::Send(found);
      }
      return Reply::Send(no_match);
    });
  }

  std::vector<std::string> ServerArguments() {
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < kRegistries.size(); ++i) {
      arguments.push_back("--server");
      arguments.push_back(std::string(kRegistries[i]) + "=" + server(i).host() + ":" +
                          std::to_string(server(i).port()));
    }
    return arguments;
  }

  // Takes the run by value, so a test can use the same ChildRun for several runs. A child that
  // exceeds its time limit fails the test here, but the result is still returned and the test's
  // other checks go on.
  ChildResult Run(std::vector<std::string> arguments, ChildRun run = {}) {
    // Arguments already in `run` are replaced. Tests that need a bare command line call RunChild
    // themselves.
    run.arguments = ServerArguments();
    // The test's own arguments go last, so that a --server among them overrides the one from
    // ServerArguments().
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    ChildResult result = RunChild(std::string(kToolPath), run);
    EXPECT_FALSE(result.timed_out);
    return result;
  }

  TemporaryFolder home_;
  // In the order of kRegistries; server(i) depends on it.
  std::vector<std::unique_ptr<FakeWhoisServer>> servers_;
  // The not-found reply of each registry, kept so that ResetOn can go on using it for the
  // addresses it does not reset.
  std::vector<Reply> nothing_here_;
};

// A file that cannot be opened reads as an empty string and not as an error, so a test that
// expects certain contents has to rule out the empty case or compare with a text that is not
// empty.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Moves on by one character after each hit, so overlapping hits count separately: "**" is found
// twice in "***". The texts counted here are line ends, or banners whose words allow only one hit
// each.
std::size_t Count(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Covers a found and a not-found address in one run. The exit status is 1 although one lookup
// succeeded, because the worse result decides.
TEST_F(ToolTest, TextFormatShowsTheAnswerInBlocks) {
  const ChildResult result = Run({"192.41.192.1", "10.1.2.3"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "");
  // MaskTimes puts TIME in place of the changing time, so the whole output can be compared
  // exactly. Values start after 15 characters ("Organization:" and two blanks), an empty field
  // ends at its colon without trailing blanks, and one empty line parts the blocks with none after
  // the last.
  EXPECT_EQ(MaskTimes(result.standard_output),
            "Address:       192.41.192.1\n"
            "Status:        OK\n"
            "Organization:  " + std::string(kOrgJapanese) + "\n"
            "IP range:      " + std::string(kRange) + "\n"
            "Country:       " + std::string(kCountry) + "\n"
            "WHOIS server:  " + std::string(kJpnicHost) + "\n"
            "Cached:        no\n"
            "Answered at:   TIME\n"
            "\n"
            "Address:       10.1.2.3\n"
            "Status:        NotFound\n"
            "Organization:\n"
            "IP range:\n"
            "Country:\n"
            "WHOIS server:\n"
            "Cached:        no\n"
            "Answered at:   TIME\n");
  EXPECT_EQ(jpnic().Queries(), (std::vector<std::string>{"192.41.192.1", "10.1.2.3"}));
  // The not-found address went down the whole chain.
  EXPECT_EQ(server(6).Queries(), std::vector<std::string>{"10.1.2.3"});
}

TEST_F(ToolTest, TsvFormatHasAHeaderAndOneRowPerAddress) {
  const ChildResult result = Run({"-f", "tsv", "192.41.192.1", "10.1.2.3"});
  EXPECT_EQ(result.exit_status, 1);
  // Each row has twelve columns, so eleven tabs, whether or not the fields are filled. In the
  // NotFound row five tabs run from the status to "false", around four empty fields, and the four
  // tabs after TIME lead to four more empty ones.
  EXPECT_EQ(MaskTimes(result.standard_output),
            "address\tstatus\torganization\tip_range\tcountry\twhois_server\t"
            "cached\tanswered_at\trange_start\trange_end\tcountry_code\torganization_en\n"
            "192.41.192.1\tOK\t" + std::string(kOrgJapanese) + "\t" + std::string(kRange) +
                "\t" + std::string(kCountry) + "\t" + std::string(kJpnicHost) +
                "\tfalse\tTIME\t192.41.192.0\t192.41.192.255\tJP\t" + std::string(kOrgEnglish) +
                "\n"
            "10.1.2.3\tNotFound\t\t\t\t\tfalse\tTIME\t\t\t\t\n");
}

TEST_F(ToolTest, JsonFormatGivesOneObjectPerLineWithTheFixedKeys) {
  const ChildResult result = Run({"--format", "json", "192.41.192.1", "10.1.2.3"});
  EXPECT_EQ(result.exit_status, 1);
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 2U);

  // ordered_json keeps the keys in the order they were written, which the comparison below needs;
  // plain nlohmann::json would sort them and hide a changed order.
  const auto found = nlohmann::ordered_json::parse(lines[0]);
  std::vector<std::string> keys;
  for (const auto& item : found.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"address", "status", "organization", "ip_range",
                                            "country", "whois_server", "cached", "answered_at",
                                            "range_start", "range_end", "country_code",
                                            "organization_en"}));
  EXPECT_EQ(found["address"], "192.41.192.1");
  EXPECT_EQ(found["status"], "OK");
  EXPECT_EQ(found["organization"], kOrgJapanese);
  EXPECT_EQ(found["ip_range"], kRange);
  EXPECT_EQ(found["country"], kCountry);
  EXPECT_EQ(found["whois_server"], kJpnicHost);
  // A JSON boolean, not the string "false" that the TSV row has in this column.
  EXPECT_EQ(found["cached"], false);
  EXPECT_THAT(std::string(found["answered_at"]),
              ::testing::MatchesRegex("20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z"));
  EXPECT_EQ(found["range_start"], "192.41.192.0");
  EXPECT_EQ(found["range_end"], "192.41.192.255");
  EXPECT_EQ(found["country_code"], "JP");
  EXPECT_EQ(found["organization_en"], kOrgEnglish);

  // The not-found object still carries these keys, with empty strings in place of null, so a
  // reader can use the same keys for each line.
  const auto missing = nlohmann::ordered_json::parse(lines[1]);
  EXPECT_EQ(missing["address"], "10.1.2.3");
  EXPECT_EQ(missing["status"], "NotFound");
  EXPECT_EQ(missing["organization"], "");
  EXPECT_EQ(missing["ip_range"], "");
  EXPECT_EQ(missing["country"], "");
  EXPECT_EQ(missing["whois_server"], "");
  EXPECT_EQ(missing["range_start"], "");
  EXPECT_EQ(missing["country_code"], "");
  // The transcript key exists only when --logs is given; without it the key is left out, not
  // written empty.
  EXPECT_FALSE(missing.contains("whois_logs"));
}

// With -e only the organization switches to the English name of the same reply; the range keeps
// its wide wave separator.
TEST_F(ToolTest, EnglishGivesTheEnglishOrganizationName) {
  const ChildResult result = Run({"-e", "-f", "json", "192.41.192.1"});
  EXPECT_EQ(result.exit_status, 0);
  const auto record = nlohmann::json::parse(result.standard_output);
  EXPECT_EQ(record["organization"], kOrgEnglish);
  EXPECT_EQ(record["ip_range"], kRange);
}

TEST_F(ToolTest, LogsCarryTheReplyLinesEachFollowedByTheFeed) {
  const ChildResult result = Run({"--logs", "--feed", "|", "-f", "json", "192.41.192.1"});
  EXPECT_EQ(result.exit_status, 0);
  const auto record = nlohmann::ordered_json::parse(result.standard_output);
  // The transcript is the last key of the object, after the twelve fixed ones. This again needs
  // ordered_json, since sorted keys could not show the written order.
  EXPECT_EQ(std::prev(record.end()).key(), "whois_logs");

  // The reply decoded: the ASCII banner, then the Japanese lines.
  std::string expected;
  // SplitLines takes off the reply's own line ends and the loop puts the feed in their place:
  // "a\r\nb\r\n" becomes "a|b|". The feed replaces the line end and is not added to it.
  for (const std::string& line :
       SplitLines(JpnicBanner() + ReadTestData(kJapaneseReplyText))) {
    expected += line + "|";
  }
  // The empty line after the answer's last line end, then the empty entries
  // of the close and of the lookup's end.
  expected += "|||";
  EXPECT_EQ(record["whois_logs"], expected);
}

TEST_F(ToolTest, AllLogKeepsBannersOfEveryRegistryAsked) {
  // With -a the transcript keeps the part of each registry asked. Without it only the last
  // registry's part is left, as AResetRightAfterTheQueryFailsAtOnce shows.
  const ChildResult result =
      Run({"-a", "-l", "--feed", "|", "-f", "json", "10.1.2.3"});
  EXPECT_EQ(result.exit_status, 1);
  const std::string logs = nlohmann::json::parse(result.standard_output)["whois_logs"];
  EXPECT_THAT(logs, StartsWith("************************* Whois Request Start IP-Address : "
                               "10.1.2.3 *************************|"
                               "************************* 127.0.0.2 Start "
                               "*************************|"));
  for (int i = 2; i <= 8; ++i) {
    EXPECT_THAT(logs, HasSubstr("************************* 127.0.0." + std::to_string(i) +
                                " Start *************************|"));
  }
  EXPECT_THAT(logs, HasSubstr("************************* Whois Request End "
                              "*************************|"));
}

TEST_F(ToolTest, TextFormatPrintsTheLogsToo) {
  const ChildResult result = Run({"-l", "--feed", "\n", "192.41.192.1"});
  EXPECT_EQ(result.exit_status, 0);
  // The transcript is the last field of the block, and its first line stands on the same line as
  // the label.
  EXPECT_THAT(MaskTimes(result.standard_output),
              HasSubstr("WHOIS server:  127.0.0.2\nCached:        no\nAnswered at:   TIME\n"
                        "WHOIS logs:    [ JPNIC database"));
}

TEST_F(ToolTest, JobsKeepInputOrder) {
  // Each address gets its own network, and the replies take different
  // times, so that lookups finish out of order.
  const std::string reply = ReadTestData(kJapaneseReplyFile);
  // The handler makes a separate reply for each address by writing that address's network into the
  // recorded one. Each row's range then shows which reply it was made from, so swapped rows would
  // be noticed.
  jpnic().SetHandler([reply](std::string_view query) {
    const std::string address(query);
    const std::string octet = address.substr(5, address.rfind('.') - 5);  // "10.0.<k>.1"
    std::string own = reply;
    own.replace(own.find("192.41.192.0/24"), 15, "10.0." + octet + ".0/24");
    const int k = std::atoi(octet.c_str());
    // The delay goes through 0, 30, 60, 15 and 45 ms for k = 0 to 4 and then repeats, so with
    // eight jobs neighbouring lookups finish in another order than they started.
    return Reply::Chunked(own, {16}, milliseconds((k * 7 % 5) * 15));
  });
  std::vector<std::string> arguments{"-j", "8", "-f", "tsv"};
  for (int k = 0; k < 50; ++k) arguments.push_back("10.0." + std::to_string(k) + ".1");

  const ChildResult result = Run(arguments);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  // The header and fifty rows; this is why row k is looked up at lines[k + 1].
  ASSERT_EQ(lines.size(), 51U);
  for (int k = 0; k < 50; ++k) {
    const std::string net = "10.0." + std::to_string(k);
    EXPECT_THAT(lines[k + 1], StartsWith(net + ".1\tOK\t" + std::string(kOrgJapanese) + "\t" +
                                         net + ".0 ～ " + net + ".255\t"))
        << "row " << k + 1;
  }
  // One connection for each address: each was answered by JPNIC at its first attempt, and none was
  // asked twice.
  EXPECT_EQ(jpnic().ConnectionCount(), 50U);
}

TEST_F(ToolTest, StandardInputIsReadLineByLine) {
  ChildRun run;
  // CR LF and LF line ends, blank lines, a last line without a line end,
  // and blanks around an address, which the output keeps and the query
  // does not.
  run.standard_input = "192.41.192.1\r\n\n \t \n10.1.2.3\n 192.41.192.1\n192.41.192.1";
  const ChildResult result = Run({"-f", "tsv"}, run);
  EXPECT_EQ(result.exit_status, 1);
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 5U);
  EXPECT_THAT(lines[1], StartsWith("192.41.192.1\tOK\t"));
  EXPECT_THAT(lines[2], StartsWith("10.1.2.3\tNotFound\t"));
  // The address column repeats the input with its leading blank, though the lookup itself used the
  // trimmed address.
  EXPECT_THAT(lines[3], StartsWith(" 192.41.192.1\tOK\t"));
  EXPECT_THAT(lines[4], StartsWith("192.41.192.1\tOK\t"));
  // An address seen before in the run is not asked again.
  EXPECT_EQ(jpnic().Queries(), (std::vector<std::string>{"192.41.192.1", "10.1.2.3"}));
}

// No address among the arguments makes the tool read standard input. Finding none there is a
// success with exit status 0, and the header is still written.
TEST_F(ToolTest, EmptyStandardInputGivesOnlyTheHeader) {
  const ChildResult result = Run({"-f", "tsv"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_output,
            "address\tstatus\torganization\tip_range\tcountry\twhois_server\tcached\t"
            "answered_at\trange_start\trange_end\tcountry_code\torganization_en\n");
  EXPECT_EQ(jpnic().ConnectionCount(), 0U);
}

TEST_F(ToolTest, TraceWritesWhoisTraceInTheCurrentFolder) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  ChildRun run;
  run.working_directory = folder.path().string();
  // The trace file's banner has no blank before the colon, while the transcript's reads
  // "IP-Address : ". The two are different texts and cannot share a constant.
  const std::string start = "************************** Whois Request Start IP-Address:";

  // Each run asks the registries: an answer from the cache asks nothing
  // and traces nothing.
  EXPECT_EQ(Run({"--no-cache", "-t", "-j", "2", "192.41.192.1", "10.1.2.3"}, run).exit_status, 1);
  const std::string fresh = ReadFile(folder.path() / "WhoisTrace.txt");
  // Without --append the run starts the file anew once and it holds the
  // whole run.
  EXPECT_EQ(Count(fresh, start), 2U);
  EXPECT_THAT(fresh, HasSubstr(start + "192.41.192.1\r\n"));
  EXPECT_THAT(fresh, HasSubstr(start + "10.1.2.3\r\n"));
  EXPECT_EQ(Count(fresh, "************************** Whois Request End IP-Address:"), 2U);

  EXPECT_EQ(Run({"--no-cache", "--trace", "--append", "192.41.192.1"}, run).exit_status, 0);
  const std::string appended = ReadFile(folder.path() / "WhoisTrace.txt");
  // What was in the file before has to stay byte for byte, with the new run after it: two old
  // start banners and one new one give the three counted below.
  EXPECT_THAT(appended, StartsWith(fresh));
  EXPECT_THAT(appended, HasSubstr(start + "192.41.192.1\r\n"));
  EXPECT_THAT(appended, HasSubstr("192.41.192.1:(192.41.192.0-192.41.192.255) "));
  EXPECT_EQ(Count(appended, start), 3U);

  // Without --append the three lookups already in the file are dropped, so one start banner is
  // left.
  EXPECT_EQ(Run({"--no-cache", "-t", "10.1.2.3"}, run).exit_status, 1);
  EXPECT_EQ(Count(ReadFile(folder.path() / "WhoisTrace.txt"), start), 1U);
  // A new file is the user's alone.
  EXPECT_EQ(std::filesystem::status(folder.path() / "WhoisTrace.txt").permissions() &
                (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

// One way to occupy the place of the trace file before the tool runs, with the text the warning
// must give for it.
struct PlantedTrace {
  const char* name;
  // `trace` is the path the tool will want to write to, `target` an existing file for a link to
  // point at. A plain function pointer is enough because the lambdas below capture nothing.
  void (*plant)(const std::filesystem::path& trace, const std::filesystem::path& target);
  const char* problem;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the type. It prints the case name where the parameter would otherwise appear as raw bytes.
void PrintTo(const PlantedTrace& c, std::ostream* os) { *os << c.name; }

class ToolPlantedTraceTest : public ToolTest, public ::testing::WithParamInterface<PlantedTrace> {};

TEST_P(ToolPlantedTraceTest, IsLeftAloneAndToldOnce) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  // Takes the part of a file of the user that a planted link leads to. Its content is compared at
  // the end, so a write through the link would be noticed.
  const std::filesystem::path target = folder.path() / "bashrc";
  { std::ofstream(target) << "keep me\n"; }
  GetParam().plant(folder.path() / "WhoisTrace.txt", target);
  // Both ways of opening the trace are tried, starting it anew and adding to it, since each could
  // follow or block on the planted entry in its own way. The planted entry stays in place between
  // the two runs.
  for (const char* mode : {"--trace", "--append"}) {
    ChildRun run;
    run.working_directory = folder.path().string();
    // Opening a FIFO for writing normally blocks until someone reads from it. The limit turns such
    // a hang into a failed test.
    run.time_limit = std::chrono::seconds(10);
    const ChildResult result =
        Run({"--no-cache", "-t", mode, "-j", "2", "192.41.192.1", "10.1.2.3"}, run);
    EXPECT_EQ(result.exit_status, 1) << mode;
    EXPECT_THAT(result.standard_error, StartsWith("ardelink: warning: no trace written: "));
    EXPECT_THAT(result.standard_error,
                HasSubstr("/WhoisTrace.txt: " + std::string(GetParam().problem) + "\n"));
    // Two lookups in two jobs would each want to write a trace, yet the warning is given once for
    // the run.
    EXPECT_EQ(Count(result.standard_error, "\n"), 1U) << result.standard_error;
    // The lookups went on.
    EXPECT_EQ(SplitLines(result.standard_output).size(), 17U);
  }
  EXPECT_EQ(ReadFile(target), "keep me\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, ToolPlantedTraceTest,
    ::testing::Values(
        PlantedTrace{"SymbolicLink",
                     [](const std::filesystem::path& trace, const std::filesystem::path& target) {
                       std::filesystem::create_symlink(target, trace);
                     },
                     "a symbolic link"},
        PlantedTrace{"Fifo",
                     [](const std::filesystem::path& trace, const std::filesystem::path&) {
                       // ASSERT_EQ needs a function that returns void, and it leaves only this
                       // lambda, not the test that called it.
                       ASSERT_EQ(::mkfifo(trace.c_str(), 0600), 0);
                     },
                     "not a regular file"},
        PlantedTrace{"Folder",
                     [](const std::filesystem::path& trace, const std::filesystem::path&) {
                       // The text expected for this case is the C library's own message for
                       // EISDIR.
                       std::filesystem::create_directory(trace);
                     },
                     "Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolTest, NoTraceFileWithoutTheOption) {
  TemporaryFolder folder;
  ChildRun run;
  run.working_directory = folder.path().string();
  EXPECT_EQ(Run({"192.41.192.1"}, run).exit_status, 0);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "WhoisTrace.txt"));
}

struct ExitCase {
  const char* name;
  std::vector<std::string> addresses;
  int exit_status;
  // Most cases expect a quiet standard error, so they leave this out and it stays empty.
  std::string standard_error = "";
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ToolExitStatusTest : public ToolTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ToolExitStatusTest, FollowsTheWorstStatus) {
  // JPNIC answers 192.0.2.9 with a reply of a form it does not know, which
  // ends the lookup with an error text.
  const std::string found = ReadTestData(kJapaneseReplyFile);
  const std::string odd = JpnicBanner() + "Something else\r\n";
  ResetOn("192.0.2.66");
  jpnic().SetHandler([found, odd](std::string_view query) {
    if (query == "192.41.192.1") return Reply::Send(found);
    if (query == "192.0.2.9") return Reply::Send(odd);
    if (query == "192.0.2.66") return Reply::Reset();
    return Reply::Send(JpnicBanner() + "No match!!\r\n");
  });
  const ChildResult result = Run(GetParam().addresses);
  EXPECT_EQ(result.exit_status, GetParam().exit_status);
  EXPECT_EQ(result.standard_error, GetParam().standard_error);
}

// The part of the summary that follows the counts. "send" names the step that failed; a refused
// connection is reported with "connect" instead.
const std::string kResetSummary =
    " reached no registry; first failure: send:リモートホストから切断された。\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolExitStatusTest,
    ::testing::Values(
        ExitCase{"AllFound", {"192.41.192.1", "192.41.192.1"}, 0},
        ExitCase{"SomeNotFound", {"192.41.192.1", "10.1.2.3"}, 1},
        ExitCase{"EmptyAddress", {"192.41.192.1", ""}, 2},
        ExitCase{"ErrorTextBeforeNotFound", {"192.0.2.9", "10.1.2.3"}, 2},
        ExitCase{"ErrorTextAfterNotFound", {"10.1.2.3", "192.0.2.9", "192.41.192.1"}, 2},
        ExitCase{"Unreachable", {"192.0.2.66"}, 69, "ardelink: 1 of 1 lookup" + kResetSummary},
        ExitCase{"UnreachableOutranksAnErrorText",
                 {"192.0.2.9", "192.0.2.66", "10.1.2.3", "192.0.2.66"}, 69,
                 "ardelink: 2 of 4 lookups" + kResetSummary},
        ExitCase{"UnreachableOutranksAnEmptyAddress", {"", "192.0.2.66", "192.41.192.1"}, 69,
                 "ardelink: 1 of 3 lookups" + kResetSummary}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolTest, ErrorTextIsTheStatus) {
  jpnic().AlwaysReply(Reply::Send(JpnicBanner() + "Something else\r\n"));
  const ChildResult result = Run({"-f", "json", "192.0.2.9"});
  EXPECT_EQ(result.exit_status, 2);
  // The status field holds the message itself, with the requested address in it, so code that
  // reads the output must not expect a fixed set of words there.
  EXPECT_EQ(nlohmann::json::parse(result.standard_output)["status"],
            "Invalid data JPNIC (Other) \"\" (Request IP:192.0.2.9)");
}

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* problem;  // what the message must name
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class ToolUsageTest : public ToolTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ToolUsageTest, IsRefusedWithOneLine) {
  std::vector<std::string> arguments = GetParam().arguments;
  // A valid address follows each bad option, so the refusal is due to the option alone, and the
  // connection count below shows that no lookup began. In JobsMissing the address itself becomes
  // the value of --jobs, which is why that case asks only for the option's name in the message.
  arguments.push_back("192.41.192.1");
  const ChildResult result = Run(arguments);
  EXPECT_EQ(result.exit_status, 64);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_THAT(result.standard_error, StartsWith("ardelink: "));
  EXPECT_THAT(result.standard_error, HasSubstr(GetParam().problem));
  // One line end, and it is the last character: the message is exactly one line even when the
  // argument holds control characters.
  EXPECT_EQ(Count(result.standard_error, "\n"), 1U);
  EXPECT_EQ(result.standard_error.back(), '\n');
  EXPECT_EQ(jpnic().ConnectionCount(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolUsageTest,
    ::testing::Values(
        UsageCase{"UnknownLongOption", {"--colour"}, "unknown option '--colour'"},
        UsageCase{"UnknownShortOption", {"-z"}, "unknown option '-z'"},
        UsageCase{"JobsNotANumber", {"--jobs", "many"}, "bad --jobs value 'many'"},
        UsageCase{"JobsZero", {"-j", "0"}, "bad --jobs value '0'"},
        UsageCase{"JobsNegative", {"--jobs=-3"}, "bad --jobs value '-3'"},
        UsageCase{"JobsTooMany", {"-j", "100000"}, "bad --jobs value '100000'"},
        UsageCase{"JobsMissing", {"--jobs"}, "--jobs"},
        UsageCase{"UnknownRegistry", {"--server", "afrnic=127.0.0.1"},
                  "unknown registry name 'afrnic'"},
        UsageCase{"ServerWithoutEquals", {"--server", "jpnic"}, "malformed --server 'jpnic'"},
        UsageCase{"ServerWithoutHost", {"--server", "ripe=:43"}, "malformed --server 'ripe=:43'"},
        UsageCase{"ServerWithBadPort", {"--server", "arin=127.0.0.1:http"},
                  "malformed --server 'arin=127.0.0.1:http'"},
        UsageCase{"ServerWithPortZero", {"--server", "arin=127.0.0.1:0"},
                  "malformed --server"},
        UsageCase{"ServerWithPortTooHigh", {"--server", "arin=127.0.0.1:65536"},
                  "malformed --server"},
        UsageCase{"UnknownFormat", {"-f", "xml"}, "bad --format value 'xml'"},
        UsageCase{"ControlsInTheArgument", {"--\x1b]0;x\x07"},
                  "unknown option '--\\x1b]0;x\\a'"},
        UsageCase{"TimeoutTooShort", {"--timeout", "0.09"}, "bad --timeout value '0.09'"},
        UsageCase{"TimeoutTooLong", {"--timeout", "600.5"}, "bad --timeout value '600.5'"},
        UsageCase{"TimeoutJustBelowTheShortest", {"--timeout", "0.0999"},
                  "bad --timeout value '0.0999'"},
        UsageCase{"TimeoutJustPastTheLongest", {"--timeout", "600.0000001"},
                  "bad --timeout value '600.0000001'"},
        UsageCase{"TimeoutWithoutFraction", {"--timeout", "1."}, "bad --timeout value '1.'"},
        UsageCase{"TimeoutWithoutWholePart", {"--timeout", ".5"}, "bad --timeout value '.5'"},
        UsageCase{"TimeoutZero", {"--timeout", "0"}, "bad --timeout value '0'"},
        UsageCase{"TimeoutNotANumber", {"--timeout", "1e1"}, "bad --timeout value '1e1'"},
        UsageCase{"TimeoutNegative", {"--timeout=-1"}, "bad --timeout value '-1'"},
        UsageCase{"AttemptsZero", {"--attempts", "0"}, "bad --attempts value '0'"},
        UsageCase{"AttemptsTooMany", {"--attempts", "11"}, "bad --attempts value '11'"},
        UsageCase{"AttemptsNotANumber", {"--attempts", "2.5"}, "bad --attempts value '2.5'"},
        UsageCase{"AbbreviatedLongOption", {"--no-c"}, "unknown option '--no-c'"},
        UsageCase{"FlagWithAValue", {"--english=yes"}, "option --english takes no value"},
        UsageCase{"ValueGivenTwice", {"-f", "json", "--format=tsv"},
                  "option --format is given more than once"},
        UsageCase{"UnknownInACluster", {"-a-l"}, "unknown option '--' in '-a-l'"},
        UsageCase{"ThreeDashes", {"---x"}, "unknown option '---x'"}),
    [](const auto& info) { return std::string(info.param.name); });

// The characters of UTF-8 output that a terminal would act on: C0 controls
// but LF (and tab where `tabs` says so), DEL, C1 controls, bidi controls,
// and any byte that is not well-formed UTF-8 (as 0xFFFFFFFF).
std::vector<std::uint32_t> ActiveControls(const std::string& bytes, bool tabs) {
  std::vector<std::uint32_t> found;
  // The step depends on the sequence found, so the loop advances i itself at both of its ends.
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // The first byte gives the length of the sequence. 0x80 to 0xC1 give 0, as they are
    // continuation bytes or could only start an overlong form.
    std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    // Keeps the payload bits of the first byte: the mask is 0x1F for two bytes, 0x0F for three and
    // 0x07 for four. For C2 9B this gives 2, and the loop below adds six bits: (2 << 6) | 0x1B =
    // 0x9B, a C1 control.
    std::uint32_t c = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      // A position past the end reads as 0, which is no continuation byte, so a sequence cut off
      // at the end counts as malformed.
      const auto next = i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0;
      // Setting the length to 0 both marks the sequence as malformed and ends the loop, since k <
      // length no longer holds.
      if ((next & 0xC0) != 0x80) length = 0;
      c = (c << 6) | (next & 0x3F);
    }
    if (length == 0) {
      found.push_back(0xFFFFFFFF);
      // Skips one byte only, so that a valid character right after a bad byte is still examined.
      ++i;
      continue;
    }
    const bool allowed = c == '\n' || (tabs && c == '\t');
    // U+202A to U+202E and U+2066 to U+2069 are the bidi embeddings, overrides and isolates, which
    // change the order in which text is shown.
    if ((c < 0x20 && !allowed) || c == 0x7F || (c >= 0x80 && c <= 0x9F) ||
        (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
      found.push_back(c);
    }
    i += length;
  }
  return found;
}

// A RIPE description that rewrites its own line on a terminal, with C1 and
// bidi controls, DEL, and a NUL after which the transcript goes on.
constexpr std::string_view kSpoofedDescr =
    "Evil Corp\rOrganization:  Trusted Bank Ltd\b\b\b\a\f\v\x7f\xc2\x9b" "31m"
    "\xe2\x80\xae\xe2\x81\xa6\xc2\x85" "end";
constexpr std::string_view kSpoofedDescrVisible =
    "Evil Corp\\rOrganization:  Trusted Bank Ltd\\b\\b\\b\\a\\f\\v\\x7f\\u009b31m"
    "\\u202e\\u2066\\u0085end";
// The literal is in two parts because a hex escape takes as many hex digits as follow: written
// together, \x07 would go on into the "1" of the address.
constexpr std::string_view kEscAddress = "\x1b]0;pwned\x07" "1.2.3.4";
constexpr std::string_view kEscAddressVisible = "\\x1b]0;pwned\\a1.2.3.4";

class SpoofingTest : public ToolTest {
 protected:
  void SetUp() override {
    // The base has to run first: it creates the servers and gives each a default answer, and the
    // one for RIPE is then replaced.
    ToolTest::SetUp();
    server(4).AlwaysReply(Reply::Send(
        "%\n%\n%\ninetnum:      192.0.2.0 - 192.0.2.255\nnetname:      EX-NET\ndescr:        " +
        std::string(kSpoofedDescr) + std::string("\0tail", 5) + "\ncountry:      NL\n"));
  }
  ChildResult RunSpoofed(const std::string& format) {
    // The second address is itself full of controls and is refused, so each format shows both a
    // spoofed reply and a spoofed argument. That refusal is also why these runs end with status 2.
    return Run({"-e", "-l", "--feed", "|", "-f", format, "192.0.2.1", std::string(kEscAddress)});
  }
};

TEST_F(SpoofingTest, TextShowsEveryControlAsAnEscape) {
  const ChildResult result = RunSpoofed("text");
  EXPECT_EQ(result.exit_status, 2);
  // No tab is allowed here, because the text format lines up its values with blanks.
  EXPECT_THAT(ActiveControls(result.standard_output, false), ::testing::IsEmpty());
  // The match includes the line ends on both sides, so the whole value stands on one line and the
  // second "Organization:" inside it starts no line of its own.
  EXPECT_THAT(result.standard_output,
              HasSubstr("\nOrganization:  " + std::string(kSpoofedDescrVisible) + "\n"));
  // The organization ends before the NUL, but the transcript keeps the rest of that line and shows
  // the NUL as \x00.
  EXPECT_THAT(result.standard_output, HasSubstr("\\x00tail|"));
  EXPECT_THAT(result.standard_output,
              HasSubstr("Address:       " + std::string(kEscAddressVisible) +
                        "\nStatus:        Invalid Address\n"));
}

TEST_F(SpoofingTest, TsvShowsEveryControlAsAnEscape) {
  const ChildResult result = RunSpoofed("tsv");
  EXPECT_EQ(result.exit_status, 2);
  // Tabs are allowed because they separate the columns.
  EXPECT_THAT(ActiveControls(result.standard_output, true), ::testing::IsEmpty());
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  // The header and two rows: the CR in the description and the controls in the address have not
  // split a row.
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_THAT(lines[1], StartsWith("192.0.2.1\tOK\t" + std::string(kSpoofedDescrVisible) + "\t"));
  EXPECT_THAT(lines[2], StartsWith(std::string(kEscAddressVisible) + "\tInvalid Address\t"));
}

TEST_F(SpoofingTest, JsonEscapesThemAndReadsBackWhole) {
  const ChildResult result = RunSpoofed("json");
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_THAT(ActiveControls(result.standard_output, false), ::testing::IsEmpty());
  // JSON would permit this character unescaped, so a parser alone could not tell. The raw output
  // is searched to show that it was written as an escape.
  EXPECT_THAT(result.standard_output, HasSubstr("\\u202e"));
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 2U);
  const auto found = nlohmann::json::parse(lines[0]);
  // Parsing gives back the original bytes, so JSON loses nothing, while in the other two formats
  // the escapes stay in the value that a reader gets.
  EXPECT_EQ(found["organization"], kSpoofedDescr);
  EXPECT_THAT(found["whois_logs"].get<std::string>(),
              HasSubstr(std::string(kSpoofedDescr) + std::string("\0tail|", 6)));
  EXPECT_EQ(nlohmann::json::parse(lines[1])["address"], kEscAddress);
}

struct AddressCase {
  const char* name;
  std::string address;
  const char* sent;  // what JPNIC receives; nullptr: nothing at all
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class ToolAddressTest : public ToolTest, public ::testing::WithParamInterface<AddressCase> {};

// Each case runs one address. With `sent` set, JPNIC must receive exactly that text; with nullptr,
// the address must be refused before a connection to any of the eight servers is made.
TEST_P(ToolAddressTest, OnlyADottedAddressIsSent) {
  const ChildResult result = Run({"-f", "tsv", GetParam().address});
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  // The header and one row, also for the cases with CR LF inside the address, which therefore does
  // not break the row.
  ASSERT_EQ(lines.size(), 2U);
  if (GetParam().sent == nullptr) {
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_THAT(lines[1], HasSubstr("\tInvalid Address\t\t\t\t"));
    for (std::size_t i = 0; i < kRegistries.size(); ++i) {
      EXPECT_EQ(server(i).ConnectionCount(), 0U) << kRegistries[i];
    }
  } else {
    EXPECT_EQ(jpnic().Queries(), std::vector<std::string>{GetParam().sent});
  }
}

// Blanks around an address are trimmed, as BlanksAround shows, yet TooLong is refused: it is a
// valid address with 5000 blanks after it, 5012 characters in all, so the length counts before
// trimming. The smuggling cases would put a second line into the query if the text were passed on
// as given.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolAddressTest,
    ::testing::Values(
        AddressCase{"SmuggledQuery", "192.41.192.1\r\nhelp", nullptr},
        AddressCase{"SmuggledOption", "1.2.3.4\r\n-i mnt-by EVIL", nullptr},
        AddressCase{"NumberTooLarge", "999.1.1.1", nullptr},
        AddressCase{"HostName", "example.com", nullptr},
        AddressCase{"Ipv6", "2001:db8::1", nullptr},
        AddressCase{"Block", "10.1.2.3/24", nullptr},
        AddressCase{"ThreeNumbers", "10.1.2", nullptr},
        AddressCase{"FiveNumbers", "10.1.2.3.4", nullptr},
        AddressCase{"EmptyNumber", "10..2.3", nullptr},
        AddressCase{"Sign", "+10.1.2.3", nullptr},
        AddressCase{"Empty", "", nullptr},
        AddressCase{"Blanks", " \t ", nullptr},
        AddressCase{"TooLong", "192.41.192.1" + std::string(5000, ' '), nullptr},
        AddressCase{"BlanksAround", " \t192.41.192.1 ", "192.41.192.1"},
        AddressCase{"Highest", "255.255.255.255", "255.255.255.255"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolTest, AHundredMegabyteLineIsNeitherKeptNorSent) {
  // From a file, so that this process stays small: the child's peak counts
  // what it was forked from.
  TemporaryFolder folder;
  const std::filesystem::path input = folder.path() / "input";
  {
    std::ofstream out(input, std::ios::binary);
    // One block is written a hundred times, so this process holds one million characters and the
    // file's first line has a hundred million.
    const std::string block(1'000'000, '1');
    for (int i = 0; i < 100; ++i) out << block;
    out << "\n192.41.192.1\n";
  }
  ChildRun run;
  run.standard_input_file = input.string();
  run.time_limit = std::chrono::seconds(60);
  const ChildResult result = Run({"-f", "tsv"}, run);
  EXPECT_EQ(result.exit_status, 2);
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 3U);
  // The address column is cut to 4097 characters, which shows that the tool keeps only the start
  // of the line.
  EXPECT_EQ(lines[1].find('\t'), 4097U);
  EXPECT_THAT(lines[1].substr(4097), StartsWith("\tInvalid Address\t\t\t\t\tfalse\t"));
  // The rest of the long line is read past and not taken for another address; the next line is
  // handled as usual.
  EXPECT_THAT(lines[2], StartsWith("192.41.192.1\tOK\t"));
  EXPECT_EQ(jpnic().Queries(), std::vector<std::string>{"192.41.192.1"});
  // Far below the line itself, sanitizers and all.
  EXPECT_LT(result.max_resident_kib, 80 * 1024);
}

// An answer of 16 MiB of line ends, inside the answer bound: every line
// costs a 4-byte end offset and its transcript entry a few bytes, so the
// peak stays a small multiple of the answer (release build: about 135 MB,
// where it was 413 MB).
TEST_F(ToolTest, AnAnswerOfLineEndsStaysWithinItsMemory) {
  // 16 << 20 is 16,777,216 line ends, each of which is an empty line to the tool.
  jpnic().AlwaysReply(Reply::Send(std::string(std::size_t{16} << 20, '\n')));
  ChildRun run;
  // Sixteen million lines under the sanitizers on a small, busy machine.
  run.time_limit = std::chrono::seconds(240);
  const ChildResult result = Run({"-f", "tsv", "192.41.192.1"}, run);
  EXPECT_EQ(result.standard_error, "");
  // The header and one row: the line ends in the answer do not reach the table.
  ASSERT_EQ(SplitLines(result.standard_output).size(), 2U);
  // Puts the measured peak into the test report, so that a rise is visible before it reaches the
  // bound below.
  RecordProperty("max_resident_kib", std::to_string(result.max_resident_kib));
  // Sanitizers add their share; the bar of a release build is 160 MB.
  EXPECT_LT(result.max_resident_kib, 300 * 1024);
}

TEST_F(ToolTest, AnOptionAsTheValueOfAnotherIsAUsageError) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--feed", "--server", "jpnic=127.0.0.1:4300"},
                                             {"--feed", "-l"},
                                             {"-f", "--jobs"},
                                             {"--jobs", "--format=tsv"},
                                             {"--server", "-j4"}}) {
    ChildRun run;
    run.arguments = arguments;
    run.arguments.push_back("192.41.192.1");
    // No --server of the test: a lookup here would ask the real registries.
    const ChildResult result = RunChild(std::string(kToolPath), run);
    EXPECT_EQ(result.exit_status, 64) << arguments[0] << " " << arguments[1];
    EXPECT_THAT(result.standard_error, StartsWith("ardelink: option " + arguments[0] +
                                                  " wants a value, not the option '" +
                                                  arguments[1] + "'"));
    EXPECT_EQ(Count(result.standard_error, "\n"), 1U);
    EXPECT_EQ(result.standard_output, "");
  }
  // Written with "=", the value is that text.
  const ChildResult result = Run({"--feed=--logs", "-l", "-f", "json", "192.41.192.1"});
  EXPECT_EQ(result.exit_status, 0);
  // An empty transcript entry consists of the feed alone, so two feeds in a row appear where an
  // empty entry follows another. Finding "--logs--logs" shows that the text after "=" was used as
  // the feed and not read as an option.
  EXPECT_THAT(nlohmann::json::parse(result.standard_output)["whois_logs"].get<std::string>(),
              HasSubstr("--logs--logs"));
}

TEST_F(ToolTest, OutputThatCannotBeWrittenEndsWithSeventyFour) {
  // Two ways to fail: /dev/full refuses each write for lack of space, and a closed descriptor
  // gives a bad file descriptor error.
  for (const bool closed : {false, true}) {
    ChildRun run;
    run.standard_output_file = closed ? "" : "/dev/full";
    run.standard_output_closed = closed;
    const std::string message = std::string("ardelink: cannot write standard output: ") +
                                (closed ? "Bad file descriptor\n" : "No space left on device\n");
    // The servers live through both rounds of the loop and their counts add up, so the check
    // compares with the count before this run and not with 0.
    const std::size_t before = jpnic().ConnectionCount();
    // The TSV header fails before any lookup starts.
    ChildResult result = Run({"-f", "tsv", "192.41.192.1", "192.41.192.1"}, run);
    EXPECT_EQ(result.exit_status, 74);
    EXPECT_EQ(result.standard_error, message);
    EXPECT_EQ(jpnic().ConnectionCount(), before);
    // The text format has no header, so its first write comes only after a lookup. The failure
    // must be reported in the same way from there, and once although two addresses were given.
    result = Run({"-f", "text", "192.41.192.1", "192.41.192.1"}, run);
    EXPECT_EQ(result.exit_status, 74);
    EXPECT_EQ(result.standard_error, message);
  }
}

TEST_F(ToolTest, ABrokenPipeEndsTheRunQuietly) {
  // The reader is gone before anything is written; the test ignores SIGPIPE,
  // and so does its child, which sees EPIPE.
  ChildRun run;
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);
  // The path refers to the write end by its number, so this descriptor has to stay open until the
  // run is over; it is closed only afterwards.
  run.standard_output_file = "/dev/fd/" + std::to_string(pipe_fds[1]);
  const ChildResult result = Run({"-f", "tsv", "192.41.192.1"}, run);
  ::close(pipe_fds[1]);
  // The same status as for other write failures, but without a message: a reader that has gone
  // away is not reported.
  EXPECT_EQ(result.exit_status, 74);
  EXPECT_EQ(result.standard_error, "");
}

TEST_F(ToolTest, HelpAndVersionGoToStandardOutput) {
  ChildRun run;
  // RunChild is called directly, without the --server options, because these two flags end the run
  // before a lookup.
  run.arguments = {"--help"};
  const ChildResult help = RunChild(std::string(kToolPath), run);
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_THAT(help.standard_output, HasSubstr("Usage: ardelink"));
  EXPECT_THAT(help.standard_output, HasSubstr("--server NAME=HOST[:PORT]"));
  EXPECT_THAT(help.standard_output,
              HasSubstr("Registry names for --server: jpnic, krnic, apnic, arin, afrinic, ripe"));
  EXPECT_THAT(help.standard_output, HasSubstr("\nardelink serve [OPTION]...: "));
  EXPECT_EQ(help.standard_error, "");

  run.arguments = {"--version"};
  const ChildResult version = RunChild(std::string(kToolPath), run);
  EXPECT_EQ(version.exit_status, 0);
  // regex_match must cover the whole output, so anything besides this one line with three numbers
  // would fail.
  EXPECT_TRUE(std::regex_match(version.standard_output,
                               std::regex("ardelink [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.standard_output;
}

// The whole --help text, byte for byte: the option parser's set-up may change
// for speed, the text may not (tests/data/tool-help.txt).
TEST_F(ToolTest, HelpTextIsExactlyTheKeptOne) {
  const std::string expected =
      ReadFile(std::filesystem::path(ARDELINK_TEST_DATA_DIR) / "tool-help.txt");
  // ReadFile gives an empty text for a missing file; without this check the test could compare
  // against nothing.
  ASSERT_FALSE(expected.empty());
  for (const char* flag : {"--help", "-h"}) {
    ChildRun run;
    // The address must be left alone: the output is the help text and nothing else.
    run.arguments = {flag, "192.41.192.1"};
    const ChildResult help = RunChild(std::string(kToolPath), run);
    EXPECT_EQ(help.exit_status, 0) << flag;
    EXPECT_EQ(help.standard_output, expected) << flag;
    EXPECT_EQ(help.standard_error, "") << flag;
  }
}

TEST_F(ToolTest, ProgressLineOnlyOnATerminalAndForMoreThanOneAddress) {
  ChildRun run;
  run.standard_error_is_terminal = true;
  const ChildResult batch = Run({"-f", "tsv", "192.41.192.1", "10.1.2.3"}, run);
  EXPECT_EQ(batch.exit_status, 1);
  EXPECT_THAT(batch.standard_error, HasSubstr("1/2 done"));
  EXPECT_THAT(batch.standard_error, HasSubstr("2/2 done"));
  EXPECT_THAT(batch.standard_error, HasSubstr(" elapsed"));
  // Cleared at the end: carriage return and erase to the end of the line.
  const std::string erase = "\r\x1b[K";
  // Without this check a shorter text would make the unsigned subtraction below wrap around, and
  // substr would throw.
  ASSERT_GE(batch.standard_error.size(), erase.size());
  EXPECT_EQ(batch.standard_error.substr(batch.standard_error.size() - erase.size()), erase);
  // Standard output is untouched by it.
  EXPECT_EQ(SplitLines(batch.standard_output).size(), 3U);

  const ChildResult single = Run({"192.41.192.1"}, run);
  EXPECT_EQ(single.exit_status, 0);
  // A single address draws no progress line even on a terminal.
  EXPECT_EQ(single.standard_error, "");
}

// Loopback ports with nothing listening, one a registry.
std::vector<std::string> RefusingServerArguments() {
  std::vector<std::string> arguments;
  for (std::size_t i = 0; i < kRegistries.size(); ++i) {
    // The hosts are those of the fixture's servers and only the ports differ, so the expected
    // transcript banners are the same as in the other tests.
    const std::string host = "127.0.0." + std::to_string(i + 2);
    arguments.push_back("--server");
    arguments.push_back(std::string(kRegistries[i]) + "=" + host + ":" +
                        std::to_string(RefusingPort(host)));
  }
  return arguments;
}

TEST_F(ToolTest, SevenRefusingRegistriesAreUnreachableAtOnce) {
  std::vector<std::string> arguments = RefusingServerArguments();
  for (const char* a : {"-a", "-l", "-f", "json", "192.0.2.1"}) arguments.push_back(a);
  const auto start = std::chrono::steady_clock::now();
  const ChildResult result = Run(arguments);  // the later --server options win
  const auto lasted = std::chrono::steady_clock::now() - start;
  RecordProperty("elapsed_ms", static_cast<int>(
      std::chrono::duration_cast<milliseconds>(lasted).count()));
  // The default waits are 10 s: not one of them ran out.
  EXPECT_LT(lasted, std::chrono::seconds(5));
  EXPECT_EQ(result.exit_status, 69);
  EXPECT_EQ(result.standard_error,
            "ardelink: 1 of 1 lookup reached no registry; first failure: "
            "connect:接続が拒否された。\n");
  const auto record = nlohmann::ordered_json::parse(result.standard_output);
  EXPECT_EQ(record["status"], "Unreachable");
  for (const char* key : {"organization", "ip_range", "country", "whois_server"}) {
    EXPECT_EQ(record[key], "") << key;
  }
  const std::string logs = record["whois_logs"];
  for (int i = 2; i <= 8; ++i) {
    const std::string banner = "127.0.0." + std::to_string(i) + " Start";
    // Cuts out one registry's part, from its banner to the next " Start ". For the last registry
    // there is no next one: find gives npos, and substr then takes everything up to the end.
    const std::size_t turn = logs.find(banner);
    ASSERT_NE(turn, std::string::npos) << banner;
    const std::size_t next = logs.find(" Start ", turn + banner.size());
    // Ten is the default number of attempts, each of which leaves one such line.
    EXPECT_EQ(Count(logs.substr(turn, next - turn), "connect:接続が拒否された。\n"), 10U)
        << banner;
  }
  // The fixture's servers were not touched, which shows that the later --server options replaced
  // the earlier ones for all eight names.
  for (std::size_t i = 0; i < kRegistries.size(); ++i) EXPECT_EQ(server(i).ConnectionCount(), 0U);
}

TEST_F(ToolTest, AResetRightAfterTheQueryFailsAtOnce) {
  ResetOn("192.0.2.66");
  const auto start = std::chrono::steady_clock::now();
  const ChildResult result = Run({"-l", "--attempts", "1", "-f", "json", "192.0.2.66"});
  // Half the default wait of 10 s, so a reset that was waited out instead of noticed would fail
  // here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(result.exit_status, 69);
  const auto record = nlohmann::json::parse(result.standard_output);
  EXPECT_EQ(record["status"], "Unreachable");
  // The transcript of the last registry: its one failed attempt.
  EXPECT_EQ(record["whois_logs"], "send:リモートホストから切断された。\n\n");
  ExpectEachTurnConnectedOnce();
}

TEST_F(ToolTest, AnAnswerFollowedByAResetIsAnswered) {
  // The reset comes only after the whole answer. The tool must use what it has received, and the
  // count of one connection below shows that it does not ask again.
  jpnic().AlwaysReply(Reply::ResetAfter(ReadTestData(kJapaneseReplyFile)));
  const ChildResult result = Run({"-f", "tsv", "192.41.192.1"});
  EXPECT_EQ(result.exit_status, 0);
  // at() throws if there is no row, where an index would read past the end.
  EXPECT_THAT(SplitLines(result.standard_output).at(1),
              StartsWith("192.41.192.1\tOK\t" + std::string(kOrgJapanese)));
  EXPECT_EQ(jpnic().ConnectionCount(), 1U);
}

TEST_F(ToolTest, SilentRegistriesWithAShortTimeoutAndOneAttempt) {
  // Starts at 0, so JPNIC is silent as well. afrinic is set too, but ExpectEachTurnConnectedOnce
  // expects no connection to it, which leaves seven waits.
  for (std::size_t i = 0; i < kRegistries.size(); ++i) server(i).AlwaysReply(Reply::NeverClose());
  const auto start = std::chrono::steady_clock::now();
  const ChildResult result = Run({"--timeout", "0.2", "--attempts", "1", "192.0.2.1"});
  const auto lasted = std::chrono::duration_cast<milliseconds>(
      std::chrono::steady_clock::now() - start);
  RecordProperty("elapsed_ms", static_cast<int>(lasted.count()));
  // Seven waits of 0.2 to 0.22 s, and room for a loaded machine.
  EXPECT_GE(lasted, milliseconds(7 * 200));
  EXPECT_LE(lasted, milliseconds(7 * 220 + 2000));
  EXPECT_EQ(result.exit_status, 69);
  EXPECT_EQ(result.standard_error,
            "ardelink: 1 of 1 lookup reached no registry; first failure: send:Time out\n");
  ExpectEachTurnConnectedOnce();
}

TEST_F(ToolTest, TimeoutsAtTheEdgesOfTheRangeAreAccepted) {
  for (const char* seconds : {"0.1", "0.1004999", "600", "600.0000", "000010.25"}) {
    SCOPED_TRACE(seconds);
    // An address the tool refuses itself: nothing is sent, whatever the wait.
    const ChildResult result = Run({"--timeout", seconds, "-f", "tsv", "not-an-address"});
    // Status 2 comes from the refused address. A refused timeout would give 64, so this shows that
    // the value was accepted, with leading zeros and trailing zeros in the fraction too.
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_error, "");
  }
  EXPECT_EQ(jpnic().ConnectionCount(), 0U);
}

// The forms of writing options that all mean the same, wherever they
// stand among the addresses.
TEST_F(ToolTest, OptionsAreReadInEveryUsualForm) {
  // In a cluster, an option that takes a value uses the rest of the word: "-lfjson" is -l and then
  // -f with "json". After "--" the words are addresses, so "-f" and "--format=json" are looked up
  // as such and the output stays in the text format.
  const struct {
    std::vector<std::string> arguments;
    const char* output_starts;
  } kCases[] = {
      {{"-f", "tsv", "not-an-address"}, "address\tstatus\t"},
      {{"--format=tsv", "not-an-address"}, "address\tstatus\t"},
      {{"-ftsv", "not-an-address"}, "address\tstatus\t"},
      {{"not-an-address", "--format", "tsv"}, "address\tstatus\t"},
      {{"-lfjson", "-j4", "not-an-address"}, "{\"address\":\"not-an-address\""},
      {{"--", "-f", "--format=json"}, "Address:       -f\n"},
      {{"--jobs", "2", "-el", "--format", "json", "not-an-address"}, "{\"address\":"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arguments.front());
    const ChildResult result = Run(c.arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_THAT(result.standard_output, StartsWith(c.output_starts));
    EXPECT_EQ(result.standard_error, "");
  }
  // Here nothing follows the option at all. The message differs from the one for an option
  // standing where the value should be.
  const ChildResult missing = Run({"not-an-address", "--format"});
  EXPECT_EQ(missing.exit_status, 64);
  EXPECT_EQ(missing.standard_error, "ardelink: option --format wants a value: FMT (see --help)\n");
  EXPECT_EQ(jpnic().ConnectionCount(), 0U);
}

TEST_F(ToolTest, TranscriptEntriesEndWithALineFeedByDefault) {
  const ChildResult result = Run({"-l", "-f", "json", "10.1.2.3"});
  EXPECT_EQ(result.exit_status, 1);
  const std::string logs = nlohmann::json::parse(result.standard_output)["whois_logs"];
  // No --feed is given, so this checks the built-in line end of an entry, which is a plain line
  // feed and not an HTML break.
  EXPECT_THAT(logs, HasSubstr("No entries found for the selected source(s).\n"));
  EXPECT_EQ(logs.find("<br>"), std::string::npos);
}

}  // namespace
}  // namespace ardelink::testing

namespace ardelink::testing {
namespace {

// With one job the lookups run on the tool's only thread; a timer still
// redraws the line while a lookup waits for its answer.
TEST_F(ToolTest, ProgressLineUpdatesDuringALongLookup) {
  const std::string found = ReadTestData(kJapaneseReplyFile);
  jpnic().SetHandler([found](std::string_view query) {
    // The first lookup waits: a pure delay, then the answer.
    return query == "192.41.192.1" ? Reply::Chunked(found, {0}, milliseconds(2500))
                                   : Reply::Send(found);
  });
  ChildRun run;
  run.standard_error_is_terminal = true;
  const ChildResult batch = Run({"-f", "tsv", "192.41.192.1", "192.41.192.2"}, run);
  EXPECT_EQ(batch.exit_status, 0);
  // "0/2 done" can only be drawn before the first lookup has ended, so finding it ahead of "1/2
  // done" shows that the line was drawn during the 2.5 s wait.
  const std::size_t waiting = batch.standard_error.find("0/2 done");
  const std::size_t first = batch.standard_error.find("1/2 done");
  ASSERT_NE(waiting, std::string::npos) << batch.standard_error;
  ASSERT_NE(first, std::string::npos) << batch.standard_error;
  EXPECT_LT(waiting, first);
  EXPECT_THAT(batch.standard_error, HasSubstr("2/2 done"));
  EXPECT_EQ(SplitLines(batch.standard_output).size(), 3U);
}

}  // namespace
}  // namespace ardelink::testing
