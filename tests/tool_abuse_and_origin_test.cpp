// The abuse contact, the origin AS and the AS name in every output format
// of the tool: the built binary answers from an answer kept beforehand (as
// a lookup of the loopback registries would have kept it), so that the
// fields hold what a registry may send, padding and controls included.

#include <chrono>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ardelink/answer_cache.h"
#include "ardelink/record.h"
#include "ardelink/settings.h"
#include "support/child_process.h"
#include "support/registry_servers.h"
#include "support/tool_home.h"

namespace ardelink::testing {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::ordered_json;

// A test first stores one hand-built answer in a cache file through AnswerCache, then runs the
// tool on the same address and checks what it prints. Keep and Run share the cache file and the
// loopback servers, so the key the answer is filed under is the one the child's server arguments
// lead to. Keep has to come before Run, or the lookup would go out to those servers instead. SetUp
// points the tool's default cache into the test's folder before either runs.
constexpr std::string_view kToolPath = ARDELINK_TOOL_PATH;
constexpr std::string_view kAddress = "193.0.6.139";

// Splits at LF only, so the CR of a CSV line end stays on the line where the tests can check it. A
// final LF adds no empty line: a header and one row give two.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ToolAbuseAndOriginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kToolPath.empty()) GTEST_SKIP() << "the tool is not built";
    // With an empty folder path, CacheFile would be the relative name answers.sqlite in the
    // current directory.
    ASSERT_FALSE(folder_.path().empty());
    KeepToolCacheIn(folder_.path());
  }

  std::string CacheFile() const { return (folder_.path() / "answers.sqlite").string(); }

  // The fields as a registry may give them: padded, with a stray CR.
  void Keep(const std::string& abuse_email, const std::string& origin_as,
            const std::string& as_name) {
    CachedAnswer answer;
    answer.address = std::string(kAddress);
    answer.status = "OK";
    answer.range_start = "193.0.0.0";
    answer.range_end = "193.0.7.255";
    answer.organization_jp = answer.organization_en = "Reseaux IP Europeens";
    answer.country_code = "NL";
    answer.country = "オランダ (NL)";
    answer.whois_server = "127.0.0.5";
    answer.abuse_email = abuse_email;
    answer.origin_as = origin_as;
    answer.as_name = as_name;
    answer.whois_logs = "inetnum: 193.0.0.0 - 193.0.7.255\n";
    answer.answered_at = AnswerCache::Now();
    // Run gives the tool the same settings. An answer filed under other servers' key would not be
    // used, and the check for "Cached: yes" would fail.
    answer.servers = AnswerCache::ServersKey(servers_.MakeSettings());
    // The temporary AnswerCache is gone at the end of this statement, before the child opens the
    // file. A later call for the same address has to win over the earlier one, which the test with
    // several cases relies on.
    AnswerCache(CacheFile()).Store(answer);
  }

  ChildResult Run(const std::vector<std::string>& arguments) {
    ChildRun run;
    run.arguments = ToolServerArguments(servers_.MakeSettings());
    run.arguments.insert(run.arguments.end(), {"--cache", CacheFile()});
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    run.time_limit = std::chrono::seconds(120);
    ChildResult result = RunChild(std::string(kToolPath), run);
    // EXPECT and not ASSERT, as ASSERT returns without a value and does not compile in a method
    // that returns one.
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    return result;
  }

  TemporaryFolder folder_;
  RegistryServers servers_;
};

TEST_F(ToolAbuseAndOriginTest, EveryFormatShowsTheFieldsTrimmedAndEscaped) {
  // The padding differs by field: space and CR, tab, form feed, and space with vertical tab. The
  // ESC stands inside the name, where trimming cannot reach it, so it has to be escaped instead.
  Keep(" abuse@ripe.net\r", "AS3333 AS2121\t", "\fRIPE-NCC-\x1b[31mAS \v");
  const std::string tail = "\tabuse@ripe.net\tAS3333 AS2121\tRIPE-NCC-\\x1b[31mAS\twhois";
  for (const char* language : {"ja", "en"}) {
    SCOPED_TRACE(language);
    const std::string text = Run({"--lang", language, std::string(kAddress)}).standard_output;
    // One string over five lines checks their order and that nothing stands between them, besides
    // the values.
    EXPECT_THAT(text, HasSubstr("WHOIS server:  127.0.0.5\n"
                                "Abuse contact: abuse@ripe.net\n"
                                "Origin AS:     AS3333 AS2121\n"
                                "AS name:       RIPE-NCC-\\x1b[31mAS\n"
                                "Cached:        yes\n"));

    const auto tsv = Lines(Run({"--lang", language, "-f", "tsv", std::string(kAddress)})
                               .standard_output);
    ASSERT_EQ(tsv.size(), 2U);
    EXPECT_THAT(tsv[0], EndsWith("\tfamily\tskipped\tabuse_email\torigin_as\tas_name\ttransport"));
    // The family 4 is followed by the empty skipped column, hence two tabs in a row before the
    // abuse contact.
    EXPECT_THAT(tsv[1], EndsWith("\t4\t" + tail));

    const auto csv = Lines(Run({"--lang", language, "-f", "csv", std::string(kAddress)})
                               .standard_output);
    ASSERT_EQ(csv.size(), 2U);
    // CSV lines end in CR LF, and Lines took away only the LF.
    EXPECT_THAT(csv[0], EndsWith(",family,skipped,abuse_email,origin_as,as_name,transport\r"));
    EXPECT_THAT(csv[1],
                EndsWith(",4,,abuse@ripe.net,AS3333 AS2121,RIPE-NCC-\\x1b[31mAS,whois\r"));

    const Json json =
        Json::parse(Run({"--lang", language, "-f", "json", std::string(kAddress)}).standard_output);
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    // Going back six from the end of a shorter vector would be undefined, so the size is checked
    // first. The order means something because ordered_json keeps the keys as they were printed.
    ASSERT_GE(keys.size(), 6U);
    EXPECT_EQ(std::vector<std::string>(keys.end() - 6, keys.end()),
              (std::vector<std::string>{"skipped", "query", "abuse_email", "origin_as", "as_name",
                                        "transport"}));
    EXPECT_EQ(json["abuse_email"], "abuse@ripe.net");
    EXPECT_EQ(json["origin_as"], "AS3333 AS2121");
    // Parsing undoes JSON's own escape, so the real ESC byte is back here, unlike the four visible
    // characters of the other formats.
    EXPECT_EQ(json["as_name"], "RIPE-NCC-\x1b[31mAS");
  }
}

// A record without them reads as it always did: no line, empty columns.
TEST_F(ToolAbuseAndOriginTest, AFieldWithoutAValueHasNoTextLine) {
  const struct {
    const char* abuse_email;
    const char* origin_as;
    const char* as_name;
    std::vector<std::string> absent;
  } kCases[] = {
      {"", "", "", {"Abuse contact:", "Origin AS:", "AS name:"}},
      {" \r\n", "AS3333", "", {"Abuse contact:", "AS name:"}},
      {"abuse@ripe.net", "", "", {"Origin AS:", "AS name:"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.abuse_email + std::string("|") + c.origin_as);
    Keep(c.abuse_email, c.origin_as, c.as_name);
    const std::string text = Run({std::string(kAddress)}).standard_output;
    for (const std::string& label : c.absent) EXPECT_THAT(text, Not(HasSubstr(label)));
    if (*c.origin_as != '\0') {
      EXPECT_THAT(text, HasSubstr("Origin AS:     AS3333\n"));
    }
    const auto tsv = Lines(Run({"-f", "tsv", std::string(kAddress)}).standard_output);
    ASSERT_EQ(tsv.size(), 2U);
    // The second case has a contact of only space, CR and LF, which trims to nothing: the row ends
    // in 4, two empty columns, AS3333, an empty name and whois.
    EXPECT_THAT(tsv[1], EndsWith("\t4\t\t" + std::string(TrimmedText(c.abuse_email)) + "\t" +
                                 c.origin_as + "\t" + c.as_name + "\twhois"));
  }
}

}  // namespace
}  // namespace ardelink::testing
