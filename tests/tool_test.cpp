// The command-line tool end to end: the built binary runs as a child process
// against eight loopback WHOIS servers that this test starts.

#include <unistd.h>

#include <array>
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

namespace ardelink::testing {
namespace {

using std::chrono::milliseconds;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::string_view kToolPath = ARDELINK_TOOL_PATH;

constexpr std::array<std::string_view, 8> kRegistries = {
    "jpnic", "krnic", "apnic", "arin", "ripe", "lacnic", "radb", "afrinic"};

constexpr std::string_view kJapaneseReplyFile =
    "real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin";
constexpr std::string_view kJapaneseReplyText =
    "real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.txt";

constexpr std::string_view kOrgJapanese =
    "社団法人 日本ネットワークインフォメーションセンター";
constexpr std::string_view kOrgEnglish = "Japan Network Information Center";
constexpr std::string_view kRange = "192.41.192.0 ～ 192.41.192.255";
constexpr std::string_view kCountry = "日本 (JP)";
constexpr std::string_view kJpnicHost = "127.0.0.2";

// The five banner lines that open every JPNIC reply (ASCII, CR LF).
std::string JpnicBanner() {
  const std::string reply = ReadTestData(kJapaneseReplyFile);
  return reply.substr(0, reply.find("Network Information"));
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kToolPath.empty()) GTEST_SKIP() << "the tool is not built";
    for (std::size_t i = 0; i < kRegistries.size(); ++i) {
      servers_.push_back(
          std::make_unique<FakeWhoisServer>("127.0.0." + std::to_string(i + 2)));
    }
    // Every registry answers "nothing here" at once unless a test says
    // otherwise, so no lookup ever waits for a wait limit.
    nothing_here_.assign(kRegistries.size(), Reply::Send("% No entries found for this query.\r\n"));
    nothing_here_[3] = Reply::Send("No match found for the query.\r\n");
    nothing_here_[6] = Reply::Send(ReadTestData("real/radb/netology-192.168.0.107-no-entries.txt"));
    for (std::size_t i = 1; i < kRegistries.size(); ++i) server(i).AlwaysReply(nothing_here_[i]);
    AnswerJapanese({"192.41.192.1"});
  }

  // Every registry resets the connection on `address` instead of answering:
  // a lookup of it reaches no registry.
  void ResetOn(std::string address) {
    for (std::size_t i = 1; i < kRegistries.size(); ++i) {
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

  FakeWhoisServer& server(std::size_t i) { return *servers_[i]; }
  FakeWhoisServer& jpnic() { return server(0); }

  // One connection to each registry of the chain, none to AFRINIC.
  void ExpectEachTurnConnectedOnce() {
    for (std::size_t i = 0; i < kRegistries.size(); ++i) {
      EXPECT_EQ(server(i).ConnectionCount(), kRegistries[i] == "afrinic" ? 0U : 1U)
          << kRegistries[i];
    }
  }

  // JPNIC answers the real Japanese reply for `answered` and "No match!!"
  // for anything else.
  void AnswerJapanese(std::vector<std::string> answered) {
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

  ChildResult Run(std::vector<std::string> arguments, ChildRun run = {}) {
    run.arguments = ServerArguments();
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    ChildResult result = RunChild(std::string(kToolPath), run);
    EXPECT_FALSE(result.timed_out);
    return result;
  }

  std::vector<std::unique_ptr<FakeWhoisServer>> servers_;
  std::vector<Reply> nothing_here_;
};

// A fresh folder for a run's current directory, removed at the end.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ardelink-tool-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t Count(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(ToolTest, TextFormatShowsTheAnswerInBlocks) {
  const ChildResult result = Run({"192.41.192.1", "10.1.2.3"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(result.standard_output,
            "Address:       192.41.192.1\n"
            "Status:        OK\n"
            "Organization:  " + std::string(kOrgJapanese) + "\n"
            "IP range:      " + std::string(kRange) + "\n"
            "Country:       " + std::string(kCountry) + "\n"
            "WHOIS server:  " + std::string(kJpnicHost) + "\n"
            "\n"
            "Address:       10.1.2.3\n"
            "Status:        NotFound\n"
            "Organization:\n"
            "IP range:\n"
            "Country:\n"
            "WHOIS server:\n");
  EXPECT_EQ(jpnic().Queries(), (std::vector<std::string>{"192.41.192.1", "10.1.2.3"}));
  // The not-found address went down the whole chain.
  EXPECT_EQ(server(6).Queries(), std::vector<std::string>{"10.1.2.3"});
}

TEST_F(ToolTest, TsvFormatHasAHeaderAndOneRowPerAddress) {
  const ChildResult result = Run({"-f", "tsv", "192.41.192.1", "10.1.2.3"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_output,
            "address\tstatus\torganization\tip_range\tcountry\twhois_server\n"
            "192.41.192.1\tOK\t" + std::string(kOrgJapanese) + "\t" + std::string(kRange) +
                "\t" + std::string(kCountry) + "\t" + std::string(kJpnicHost) + "\n"
            "10.1.2.3\tNotFound\t\t\t\t\n");
}

TEST_F(ToolTest, JsonFormatGivesOneObjectPerLineWithTheFixedKeys) {
  const ChildResult result = Run({"--format", "json", "192.41.192.1", "10.1.2.3"});
  EXPECT_EQ(result.exit_status, 1);
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 2U);

  const auto found = nlohmann::ordered_json::parse(lines[0]);
  std::vector<std::string> keys;
  for (const auto& item : found.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"address", "status", "organization", "ip_range",
                                            "country", "whois_server"}));
  EXPECT_EQ(found["address"], "192.41.192.1");
  EXPECT_EQ(found["status"], "OK");
  EXPECT_EQ(found["organization"], kOrgJapanese);
  EXPECT_EQ(found["ip_range"], kRange);
  EXPECT_EQ(found["country"], kCountry);
  EXPECT_EQ(found["whois_server"], kJpnicHost);

  const auto missing = nlohmann::ordered_json::parse(lines[1]);
  EXPECT_EQ(missing["address"], "10.1.2.3");
  EXPECT_EQ(missing["status"], "NotFound");
  EXPECT_EQ(missing["organization"], "");
  EXPECT_EQ(missing["ip_range"], "");
  EXPECT_EQ(missing["country"], "");
  EXPECT_EQ(missing["whois_server"], "");
  EXPECT_FALSE(missing.contains("whois_logs"));
}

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
  EXPECT_EQ(std::prev(record.end()).key(), "whois_logs");

  // The reply decoded: the ASCII banner, then the Japanese lines.
  std::string expected;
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
  EXPECT_THAT(result.standard_output,
              HasSubstr("WHOIS server:  127.0.0.2\nWHOIS logs:    [ JPNIC database"));
}

TEST_F(ToolTest, JobsKeepInputOrder) {
  // Each address gets its own network, and the replies take different
  // times, so that lookups finish out of order.
  const std::string reply = ReadTestData(kJapaneseReplyFile);
  jpnic().SetHandler([reply](std::string_view query) {
    const std::string address(query);
    const std::string octet = address.substr(5, address.rfind('.') - 5);  // "10.0.<k>.1"
    std::string own = reply;
    own.replace(own.find("192.41.192.0/24"), 15, "10.0." + octet + ".0/24");
    const int k = std::atoi(octet.c_str());
    return Reply::Chunked(own, {16}, milliseconds((k * 7 % 5) * 15));
  });
  std::vector<std::string> arguments{"-j", "8", "-f", "tsv"};
  for (int k = 0; k < 50; ++k) arguments.push_back("10.0." + std::to_string(k) + ".1");

  const ChildResult result = Run(arguments);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 51U);
  for (int k = 0; k < 50; ++k) {
    const std::string net = "10.0." + std::to_string(k);
    EXPECT_THAT(lines[k + 1], StartsWith(net + ".1\tOK\t" + std::string(kOrgJapanese) + "\t" +
                                         net + ".0 ～ " + net + ".255\t"))
        << "row " << k + 1;
  }
  EXPECT_EQ(jpnic().ConnectionCount(), 50U);
}

TEST_F(ToolTest, StandardInputIsReadLineByLine) {
  AnswerJapanese({"192.41.192.1", " 192.41.192.1"});
  ChildRun run;
  // CR LF and LF line ends, blank lines, a last line without a line end,
  // and a blank inside a line that must reach the server as it is.
  run.standard_input = "192.41.192.1\r\n\n \t \n10.1.2.3\n 192.41.192.1\n192.41.192.1";
  const ChildResult result = Run({"-f", "tsv"}, run);
  EXPECT_EQ(result.exit_status, 1);
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 5U);
  EXPECT_THAT(lines[1], StartsWith("192.41.192.1\tOK\t"));
  EXPECT_THAT(lines[2], StartsWith("10.1.2.3\tNotFound\t"));
  EXPECT_THAT(lines[3], StartsWith(" 192.41.192.1\tOK\t"));
  EXPECT_THAT(lines[4], StartsWith("192.41.192.1\tOK\t"));
  EXPECT_EQ(jpnic().Queries(), (std::vector<std::string>{"192.41.192.1", "10.1.2.3",
                                                         " 192.41.192.1", "192.41.192.1"}));
}

TEST_F(ToolTest, EmptyStandardInputGivesOnlyTheHeader) {
  const ChildResult result = Run({"-f", "tsv"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_output,
            "address\tstatus\torganization\tip_range\tcountry\twhois_server\n");
  EXPECT_EQ(jpnic().ConnectionCount(), 0U);
}

TEST_F(ToolTest, TraceWritesWhoisTraceInTheCurrentFolder) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  ChildRun run;
  run.working_directory = folder.path().string();
  const std::string start = "************************** Whois Request Start IP-Address:";

  EXPECT_EQ(Run({"-t", "192.41.192.1", "10.1.2.3"}, run).exit_status, 1);
  const std::string fresh = ReadFile(folder.path() / "WhoisTrace.txt");
  // Without --append every lookup starts the file anew.
  EXPECT_EQ(Count(fresh, start), 1U);
  EXPECT_THAT(fresh, HasSubstr(start + "10.1.2.3\r\n"));

  EXPECT_EQ(Run({"--trace", "--append", "192.41.192.1"}, run).exit_status, 0);
  const std::string appended = ReadFile(folder.path() / "WhoisTrace.txt");
  EXPECT_THAT(appended, StartsWith(fresh));
  EXPECT_THAT(appended, HasSubstr(start + "192.41.192.1\r\n"));
  EXPECT_THAT(appended, HasSubstr("192.41.192.1:(192.41.192.0-192.41.192.255) "));
}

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
  arguments.push_back("192.41.192.1");
  const ChildResult result = Run(arguments);
  EXPECT_EQ(result.exit_status, 64);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_THAT(result.standard_error, StartsWith("ardelink: "));
  EXPECT_THAT(result.standard_error, HasSubstr(GetParam().problem));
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
        UsageCase{"TimeoutTooShort", {"--timeout", "0.09"}, "bad --timeout value '0.09'"},
        UsageCase{"TimeoutTooLong", {"--timeout", "600.5"}, "bad --timeout value '600.5'"},
        UsageCase{"TimeoutZero", {"--timeout", "0"}, "bad --timeout value '0'"},
        UsageCase{"TimeoutNotANumber", {"--timeout", "1e1"}, "bad --timeout value '1e1'"},
        UsageCase{"TimeoutNegative", {"--timeout=-1"}, "bad --timeout value '-1'"},
        UsageCase{"AttemptsZero", {"--attempts", "0"}, "bad --attempts value '0'"},
        UsageCase{"AttemptsTooMany", {"--attempts", "11"}, "bad --attempts value '11'"},
        UsageCase{"AttemptsNotANumber", {"--attempts", "2.5"}, "bad --attempts value '2.5'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolTest, HelpAndVersionGoToStandardOutput) {
  ChildRun run;
  run.arguments = {"--help"};
  const ChildResult help = RunChild(std::string(kToolPath), run);
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_THAT(help.standard_output, HasSubstr("Usage: ardelink"));
  EXPECT_THAT(help.standard_output, HasSubstr("--server NAME=HOST[:PORT]"));
  EXPECT_THAT(help.standard_output,
              HasSubstr("Registry names for --server: jpnic, krnic, apnic, arin, afrinic, ripe"));
  EXPECT_EQ(help.standard_error, "");

  run.arguments = {"--version"};
  const ChildResult version = RunChild(std::string(kToolPath), run);
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_TRUE(std::regex_match(version.standard_output,
                               std::regex("ardelink [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.standard_output;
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
  ASSERT_GE(batch.standard_error.size(), erase.size());
  EXPECT_EQ(batch.standard_error.substr(batch.standard_error.size() - erase.size()), erase);
  // Standard output is untouched by it.
  EXPECT_EQ(SplitLines(batch.standard_output).size(), 3U);

  const ChildResult single = Run({"192.41.192.1"}, run);
  EXPECT_EQ(single.exit_status, 0);
  EXPECT_EQ(single.standard_error, "");
}

// Loopback ports with nothing listening, one a registry.
std::vector<std::string> RefusingServerArguments() {
  std::vector<std::string> arguments;
  for (std::size_t i = 0; i < kRegistries.size(); ++i) {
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
    const std::size_t turn = logs.find(banner);
    ASSERT_NE(turn, std::string::npos) << banner;
    const std::size_t next = logs.find(" Start ", turn + banner.size());
    EXPECT_EQ(Count(logs.substr(turn, next - turn), "connect:接続が拒否された。\n"), 10U)
        << banner;
  }
  for (std::size_t i = 0; i < kRegistries.size(); ++i) EXPECT_EQ(server(i).ConnectionCount(), 0U);
}

TEST_F(ToolTest, AResetRightAfterTheQueryFailsAtOnce) {
  ResetOn("192.0.2.66");
  const auto start = std::chrono::steady_clock::now();
  const ChildResult result = Run({"-l", "--attempts", "1", "-f", "json", "192.0.2.66"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(result.exit_status, 69);
  const auto record = nlohmann::json::parse(result.standard_output);
  EXPECT_EQ(record["status"], "Unreachable");
  // The transcript of the last registry: its one failed attempt.
  EXPECT_EQ(record["whois_logs"], "send:リモートホストから切断された。\n\n");
  ExpectEachTurnConnectedOnce();
}

TEST_F(ToolTest, AnAnswerFollowedByAResetIsAnswered) {
  jpnic().AlwaysReply(Reply::ResetAfter(ReadTestData(kJapaneseReplyFile)));
  const ChildResult result = Run({"-f", "tsv", "192.41.192.1"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_THAT(SplitLines(result.standard_output).at(1),
              StartsWith("192.41.192.1\tOK\t" + std::string(kOrgJapanese)));
  EXPECT_EQ(jpnic().ConnectionCount(), 1U);
}

TEST_F(ToolTest, SilentRegistriesWithAShortTimeoutAndOneAttempt) {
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

TEST_F(ToolTest, TranscriptEntriesEndWithALineFeedByDefault) {
  const ChildResult result = Run({"-l", "-f", "json", "10.1.2.3"});
  EXPECT_EQ(result.exit_status, 1);
  const std::string logs = nlohmann::json::parse(result.standard_output)["whois_logs"];
  EXPECT_THAT(logs, HasSubstr("No entries found for the selected source(s).\n"));
  EXPECT_EQ(logs.find("<br>"), std::string::npos);
}

}  // namespace
}  // namespace ardelink::testing
