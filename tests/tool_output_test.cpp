// The command-line tool end to end, output formats, names, transcripts and the escaping of what registries send: the built binary
// runs as a child process against eight loopback WHOIS servers that this
// test starts.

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

#include "support/tool_fixture.h"

namespace ardelink::testing {
namespace {

using std::chrono::milliseconds;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST_F(ToolTest, TextFormatShowsTheAnswerInBlocks) {
  const ChildResult result = Run({"192.41.192.1", "10.1.2.3"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "");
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
  EXPECT_EQ(MaskTimes(result.standard_output),
            "address\tstatus\torganization\tip_range\tcountry\twhois_server\t"
            "cached\tanswered_at\trange_start\trange_end\tcountry_code\torganization_en\t"
            "prefix\tfamily\tskipped\tabuse_email\torigin_as\tas_name\ttransport\n"
            "192.41.192.1\tOK\t" + std::string(kOrgJapanese) + "\t" + std::string(kRange) +
                "\t" + std::string(kCountry) + "\t" + std::string(kJpnicHost) +
                "\tfalse\tTIME\t192.41.192.0\t192.41.192.255\tJP\t" + std::string(kOrgEnglish) +
                "\t192.41.192.0/24\t4\t\t\t\t\twhois\n"
            "10.1.2.3\tNotFound\t\t\t\t\tfalse\tTIME\t\t\t\t\t\t4\t\t\t\t\twhois\n");
}

// LACNIC's holder ends in a blank as the lookup reads it; every format
// writes it without, and the transcript keeps what was sent.
TEST_F(ToolTest, ValuesAreWrittenWithoutTheBlanksAroundThem) {
  server(5).AlwaysReply(
      Reply::Send(ReadTestData("real/lacnic/phpwhois-200.44.33.31-ve-cidr.txt")));
  const ChildResult tsv = Run({"--no-cache", "-f", "tsv", "-l", " 200.44.33.31 "});
  ASSERT_EQ(tsv.exit_status, 0) << tsv.standard_error;
  const std::vector<std::string> lines = SplitLines(tsv.standard_output);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_THAT(lines[1], StartsWith("200.44.33.31\tOK\tCANTV Servicios, Venezuela\t"));
  EXPECT_THAT(lines[1], HasSubstr("\tVE\tCANTV Servicios, Venezuela\t"));
  const ChildResult text = Run({"--no-cache", "200.44.33.31"});
  EXPECT_THAT(text.standard_output, HasSubstr("Organization:  CANTV Servicios, Venezuela\n"));
  const auto json =
      nlohmann::json::parse(Run({"--no-cache", "-f", "json", "200.44.33.31"}).standard_output);
  EXPECT_EQ(json["organization"], "CANTV Servicios, Venezuela");
  EXPECT_EQ(json["organization_en"], "CANTV Servicios, Venezuela");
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
                                            "country", "whois_server", "cached", "answered_at",
                                            "range_start", "range_end", "country_code",
                                            "organization_en", "prefix", "family", "skipped",
                                            "query", "abuse_email", "origin_as", "as_name",
                                            "transport"}));
  EXPECT_EQ(found["address"], "192.41.192.1");
  EXPECT_EQ(found["status"], "OK");
  EXPECT_EQ(found["organization"], kOrgJapanese);
  EXPECT_EQ(found["ip_range"], kRange);
  EXPECT_EQ(found["country"], kCountry);
  EXPECT_EQ(found["whois_server"], kJpnicHost);
  EXPECT_EQ(found["cached"], false);
  EXPECT_THAT(std::string(found["answered_at"]),
              ::testing::MatchesRegex("20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z"));
  EXPECT_EQ(found["range_start"], "192.41.192.0");
  EXPECT_EQ(found["range_end"], "192.41.192.255");
  EXPECT_EQ(found["country_code"], "JP");
  EXPECT_EQ(found["organization_en"], kOrgEnglish);
  EXPECT_EQ(found["prefix"], "192.41.192.0/24");
  EXPECT_EQ(found["family"], 4);

  const auto missing = nlohmann::ordered_json::parse(lines[1]);
  EXPECT_EQ(missing["address"], "10.1.2.3");
  EXPECT_EQ(missing["status"], "NotFound");
  EXPECT_EQ(missing["organization"], "");
  EXPECT_EQ(missing["ip_range"], "");
  EXPECT_EQ(missing["country"], "");
  EXPECT_EQ(missing["whois_server"], "");
  EXPECT_EQ(missing["range_start"], "");
  EXPECT_EQ(missing["country_code"], "");
  EXPECT_EQ(missing["prefix"], "");
  EXPECT_EQ(missing["family"], 4);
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
  // The transcript follows the fields it always followed; only the fields
  // added since come after it.
  std::vector<std::string> last_keys;
  for (const auto& item : record.items()) last_keys.push_back(item.key());
  last_keys.erase(last_keys.begin(), last_keys.end() - 10);
  EXPECT_EQ(last_keys,
            (std::vector<std::string>{"organization_en", "whois_logs", "prefix", "family",
                                      "skipped", "query", "abuse_email", "origin_as", "as_name",
                                      "transport"}));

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
  EXPECT_THAT(MaskTimes(result.standard_output),
              HasSubstr("WHOIS server:  127.0.0.2\nCached:        no\nAnswered at:   TIME\n"
                        "WHOIS logs:    [ JPNIC database"));
}

// The characters of UTF-8 output that a terminal would act on: C0 controls
// but LF (and tab where `tabs` says so), DEL, C1 controls, bidi controls,
// and any byte that is not well-formed UTF-8 (as 0xFFFFFFFF).
std::vector<std::uint32_t> ActiveControls(const std::string& bytes, bool tabs) {
  std::vector<std::uint32_t> found;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    std::uint32_t c = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0;
      if ((next & 0xC0) != 0x80) length = 0;
      c = (c << 6) | (next & 0x3F);
    }
    if (length == 0) {
      found.push_back(0xFFFFFFFF);
      ++i;
      continue;
    }
    const bool allowed = c == '\n' || (tabs && c == '\t');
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
constexpr std::string_view kEscAddress = "\x1b]0;pwned\x07" "1.2.3.4";
constexpr std::string_view kEscAddressVisible = "\\x1b]0;pwned\\a1.2.3.4";

class SpoofingTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    server(4).AlwaysReply(Reply::Send(
        "%\n%\n%\ninetnum:      192.0.2.0 - 192.0.2.255\nnetname:      EX-NET\ndescr:        " +
        std::string(kSpoofedDescr) + std::string("\0tail", 5) + "\ncountry:      NL\n"));
  }
  ChildResult RunSpoofed(const std::string& format) {
    return Run({"-e", "-l", "--feed", "|", "-f", format, "192.0.2.1", std::string(kEscAddress)});
  }
};

TEST_F(SpoofingTest, TextShowsEveryControlAsAnEscape) {
  const ChildResult result = RunSpoofed("text");
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_THAT(ActiveControls(result.standard_output, false), ::testing::IsEmpty());
  EXPECT_THAT(result.standard_output,
              HasSubstr("\nOrganization:  " + std::string(kSpoofedDescrVisible) + "\n"));
  EXPECT_THAT(result.standard_output, HasSubstr("\\x00tail|"));
  EXPECT_THAT(result.standard_output,
              HasSubstr("Address:       " + std::string(kEscAddressVisible) +
                        "\nStatus:        Invalid Address\n"));
}

TEST_F(SpoofingTest, TsvShowsEveryControlAsAnEscape) {
  const ChildResult result = RunSpoofed("tsv");
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_THAT(ActiveControls(result.standard_output, true), ::testing::IsEmpty());
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_THAT(lines[1], StartsWith("192.0.2.1\tOK\t" + std::string(kSpoofedDescrVisible) + "\t"));
  EXPECT_THAT(lines[2], StartsWith(std::string(kEscAddressVisible) + "\tInvalid Address\t"));
}

TEST_F(SpoofingTest, JsonEscapesThemAndReadsBackWhole) {
  const ChildResult result = RunSpoofed("json");
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_THAT(ActiveControls(result.standard_output, false), ::testing::IsEmpty());
  EXPECT_THAT(result.standard_output, HasSubstr("\\u202e"));
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), 2U);
  const auto found = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(found["organization"], kSpoofedDescr);
  EXPECT_THAT(found["whois_logs"].get<std::string>(),
              HasSubstr(std::string(kSpoofedDescr) + std::string("\0tail|", 6)));
  EXPECT_EQ(nlohmann::json::parse(lines[1])["address"], kEscAddress);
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
