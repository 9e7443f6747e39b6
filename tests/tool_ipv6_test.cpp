// The tool with IPv6 addresses, end to end: the built binary runs as a
// child process against loopback fake registries. What is sent is the
// canonical form; an answer kept for an IPv6 range answers every address
// inside it, shown in text, TSV and JSON with its prefix and family.

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ardelink/answer_cache.h"
#include "ardelink/settings.h"
#include "support/child_process.h"
#include "support/registry_servers.h"
#include "support/test_data.h"
#include "support/tool_home.h"

namespace ardelink::testing {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

// Runs the built tool on IPv6 addresses and checks both sides of a run: the queries that reached
// the loopback registries and the records that were printed. The fixture gives each test a
// temporary folder for the answer cache and a set of registry servers, and Run points the tool at
// those servers. One test switches the cache off, one fills it beforehand through AnswerCache, and
// one lets a first run of the tool fill it for a second run.
constexpr std::string_view kToolPath = ARDELINK_TOOL_PATH;

// The bounds of 2001:db8::/32: the first 32 bits are fixed, and the other 96 are all zero in the
// first address and all one in the last.
constexpr std::string_view kFirst = "2001:db8::";
constexpr std::string_view kLast = "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff";

// Expects one JSON object a line. The line end after the last record adds no entry, while a blank
// line or other text makes parse throw and fails the test.
std::vector<Json> JsonRecords(const std::string& output) {
  std::vector<Json> records;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) records.push_back(Json::parse(line));
  return records;
}

class ToolIpv6Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kToolPath.empty()) GTEST_SKIP() << "the tool is not built";
    // With an empty path CacheFile() would be the bare name "answers.sqlite" in the working
    // directory, shared between tests. A fatal failure in SetUp also keeps the test body from
    // running.
    ASSERT_FALSE(folder_.path().empty());
    KeepToolCacheIn(folder_.path());
  }

  std::string CacheFile() const { return (folder_.path() / "answers.sqlite").string(); }

  ChildResult Run(const std::vector<std::string>& arguments) {
    ChildRun run;
    run.arguments = ToolServerArguments(servers_.MakeSettings());
    // The test's arguments follow the server options, so an address or a "--" among them cannot
    // get in front of those options.
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    run.time_limit = std::chrono::seconds(120);
    ChildResult result = RunChild(std::string(kToolPath), run);
    // A fatal assertion is not possible in a function that returns a value, so a timeout is
    // recorded here and the caller still gets the result to look at.
    EXPECT_FALSE(result.timed_out);
    return result;
  }

  // An answer for the /32, as a lookup of these servers would have kept it.
  void KeepDocumentationRange() {
    CachedAnswer answer;
    answer.address = "2001:db8::1";
    answer.status = "OK";
    answer.range_start = std::string(kFirst);
    answer.range_end = std::string(kLast);
    answer.organization_jp = "文書用アドレス";
    answer.organization_en = "Documentation Addresses";
    answer.country_code = "JP";
    answer.country = "日本 (JP)";
    answer.whois_server = "127.0.0.4";
    answer.whois_logs = "inet6num: 2001:db8::/32\n";
    answer.answered_at = AnswerCache::Now();
    // The key comes from the same MakeSettings() that Run turns into command-line options, which
    // ties the stored answer to the servers the tool is told to use.
    answer.servers = AnswerCache::ServersKey(servers_.MakeSettings());
    // The AnswerCache is a temporary and is destroyed at the end of this statement, before the
    // tool is started on the same file.
    AnswerCache(CacheFile()).Store(answer);
  }

  // The address of every query sent, RIPE's flags aside.
  std::vector<std::string> QueriesSent() const {
    std::vector<std::string> queries;
    for (const auto& exchange : servers_.Exchanges()) {
      // An empty address leaves only what RIPE's query puts in front of one. Cutting that many
      // characters off a RIPE query makes it comparable with the plain queries of the other
      // registries.
      const std::string ripe_flags = ChainQuery(Registry::kRipe, "");
      const bool flagged = exchange.query.starts_with(ripe_flags);
      queries.push_back(flagged ? exchange.query.substr(ripe_flags.size()) : exchange.query);
    }
    return queries;
  }

  TemporaryFolder folder_;
  // New for each test, so the exchanges start empty; within a test they add up over all runs.
  RegistryServers servers_;
};

TEST_F(ToolIpv6Test, EveryFormIsAskedCanonicallyAndShownAsGiven) {
  const struct {
    const char* given;
    const char* sent;
    int family;
  } kCases[] = {
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1", 6},
      {"2001:db8::0:1", "2001:db8::1", 6},
      {"::ffff:192.0.2.1", "192.0.2.1", 4},
      {" 2001:db8:0:1::a ", "2001:db8:0:1::a", 6},
      {"::ffff:c000:201", "192.0.2.1", 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.given);
    // Exchanges of earlier cases are still listed, so only those from this index on belong to the
    // current run.
    const std::size_t before = servers_.Exchanges().size();
    const ChildResult result = Run({"--no-cache", "-f", "json", c.given});
    EXPECT_EQ(result.exit_status, 1) << result.standard_error;
    const std::vector<Json> records = JsonRecords(result.standard_output);
    ASSERT_EQ(records.size(), 1U);
    // The record repeats the argument unchanged, upper case and surrounding blanks included,
    // although the query was sent in canonical form.
    EXPECT_EQ(records[0]["address"], c.given);
    EXPECT_EQ(records[0]["status"], "NotFound");
    // The family follows from the address alone and is there without an answer; the prefix needs a
    // range and stays empty.
    EXPECT_EQ(records[0]["family"], c.family);
    EXPECT_EQ(records[0]["prefix"], "");
    const std::vector<std::string> sent = QueriesSent();
    // all_of is true for an empty range, so this count is what proves that queries were sent at
    // all, one for each registry asked in turn.
    ASSERT_EQ(sent.size() - before, kAskedInTurn.size());
    EXPECT_TRUE(std::all_of(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end(),
                            [&](const std::string& q) { return q == c.sent; }));
  }
  // A zone id or a prefix is no address: nothing is sent, and there is no family.
  const std::size_t before = servers_.Exchanges().size();
  const ChildResult refused = Run({"--no-cache", "-f", "tsv", "fe80::1%eth0", "2001:db8::/32"});
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_THAT(refused.standard_output,
              HasSubstr("\nfe80::1%eth0\tInvalid Address\t\t\t\t\tfalse\t"));
  EXPECT_THAT(refused.standard_output, ::testing::EndsWith("\t\t\t\t\twhois\n"));
  const ChildResult json = Run({"--no-cache", "-f", "json", "2001:db8::/32"});
  // A refused address has null as its family in JSON, not 0 or an empty string.
  EXPECT_TRUE(JsonRecords(json.standard_output).at(0)["family"].is_null());
  // Covers both refused runs, since the count was taken ahead of the first.
  EXPECT_EQ(servers_.Exchanges().size(), before);
}

TEST_F(ToolIpv6Test, AKeptRangeAnswersEveryAddressInsideIt) {
  KeepDocumentationRange();
  // The first two addresses lie inside the kept /32, the second in upper case, so it cannot be
  // matched as text. 2001:db9::1 is just outside, as its second group is db9, and has to be looked
  // up.
  const ChildResult result =
      Run({"--cache", CacheFile(), "-f", "json", "2001:db8:1234:5678::9", "2001:DB8:FFFF::1",
           "2001:db9::1"});
  const std::vector<Json> records = JsonRecords(result.standard_output);
  ASSERT_EQ(records.size(), 3U);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i]["status"], "OK");
    EXPECT_EQ(records[i]["cached"], true);
    EXPECT_EQ(records[i]["organization"], "文書用アドレス");
    EXPECT_EQ(records[i]["ip_range"], std::string(kFirst) + " \uFF5E " + std::string(kLast));
    EXPECT_EQ(records[i]["range_start"], kFirst);
    EXPECT_EQ(records[i]["range_end"], kLast);
    EXPECT_EQ(records[i]["prefix"], "2001:db8::/32");
    EXPECT_EQ(records[i]["family"], 6);
  }
  EXPECT_EQ(records[1]["address"], "2001:DB8:FFFF::1");
  EXPECT_EQ(records[2]["status"], "NotFound");
  EXPECT_EQ(records[2]["cached"], false);
  // Only the address outside the range was asked.
  EXPECT_EQ(QueriesSent(), std::vector<std::string>(kAskedInTurn.size(), "2001:db9::1"));

  const ChildResult tsv = Run({"--cache", CacheFile(), "-f", "tsv", "2001:db8::77"});
  EXPECT_EQ(tsv.exit_status, 0);
  EXPECT_THAT(tsv.standard_output, ::testing::StartsWith("address\t"));
  // The row ends with range, country code, English name, prefix and family. Then come four empty
  // columns, from skipped to as_name, and the transport.
  EXPECT_THAT(tsv.standard_output,
              ::testing::EndsWith("\t2001:db8::\t" + std::string(kLast) +
                                  "\tJP\tDocumentation Addresses\t2001:db8::/32\t6\t\t\t\t\twhois\n"));

  // The text layout has no line for either: it is the same as for IPv4.
  const ChildResult text = Run({"--cache", CacheFile(), "-e", "2001:db8::77"});
  EXPECT_EQ(text.exit_status, 0);
  // With -e the organization line shows the English name of the kept answer, while the country
  // line is printed as it was stored.
  EXPECT_THAT(text.standard_output,
              ::testing::StartsWith("Address:       2001:db8::77\n"
                                    "Status:        OK\n"
                                    "Organization:  Documentation Addresses\n"
                                    "IP range:      2001:db8:: \uFF5E " + std::string(kLast) + "\n"
                                    "Country:       日本 (JP)\n"
                                    "WHOIS server:  127.0.0.4\n"
                                    "Cached:        yes\n"));
  EXPECT_THAT(text.standard_output, ::testing::Not(HasSubstr("2001:db8::/32")));
}

TEST_F(ToolIpv6Test, ARealRipeAnswerIsKeptAndAnswersItsNeighbours) {
  // Only RIPE is given an answer; the registries asked before it find nothing, so the lookup has
  // to go on until it gets there.
  servers_.Answer(Registry::kRipe,
                  Reply::Send(ReadTestData("real/ipv6/ripe/ipwhois-2a00-2381-ffff--1-bt.txt")));
  const ChildResult first = Run({"--cache", CacheFile(), "-f", "json", "2a00:2381:FFFF::1"});
  EXPECT_EQ(first.exit_status, 0) << first.standard_error;
  // Shares the first four groups, 2a00:2381:ffff:0, with the range of the first answer. These are
  // the 64 bits of its prefix, so the groups after them may differ freely.
  const ChildResult second = Run({"--cache", CacheFile(), "-f", "json", "2a00:2381:ffff:0:abcd::9"});
  EXPECT_EQ(second.exit_status, 0) << second.standard_error;
  std::vector<Json> records = JsonRecords(first.standard_output);
  const std::vector<Json> more = JsonRecords(second.standard_output);
  records.insert(records.end(), more.begin(), more.end());
  ASSERT_EQ(records.size(), 2U);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i]["status"], "OK");
    // Record 0 comes from the run that asked and record 1 from the run that read the file.
    // Everything else has to be equal, which is why both go through one loop.
    EXPECT_EQ(records[i]["cached"], i == 1);
    EXPECT_EQ(records[i]["organization"], "BT World IPv6 Launch");
    EXPECT_EQ(records[i]["country_code"], "GB");
    EXPECT_EQ(records[i]["range_start"], "2a00:2381:ffff::");
    EXPECT_EQ(records[i]["range_end"], "2a00:2381:ffff:0:ffff:ffff:ffff:ffff");
    EXPECT_EQ(records[i]["prefix"], "2a00:2381:ffff::/64");
    EXPECT_EQ(records[i]["family"], 6);
    EXPECT_EQ(records[i]["whois_server"], RegistryServers::Host(Registry::kRipe));
  }
  // The chain up to RIPE for the first address, nothing for the second.
  std::vector<std::string> asked;
  for (const auto& exchange : servers_.Exchanges()) asked.push_back(exchange.query);
  // Four plain queries, then RIPE's with its flags. The queries are compared as sent, without
  // QueriesSent(), so the flags are checked too, and a query from the second run would make the
  // list too long.
  std::vector<std::string> chain(4, "2a00:2381:ffff::1");
  chain.push_back(ChainQuery(Registry::kRipe, "2a00:2381:ffff::1"));
  EXPECT_EQ(asked, chain);
}

}  // namespace
}  // namespace ardelink::testing
