// The tool over registries that refuse or cannot be asked: a refusing
// registry asked once for a whole run, "Refused" records, exit 69 and a
// closing line naming it; an answer that came past an unheard registry
// says so in every format, and the run says how many did.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/tool_fixture.h"

namespace ardelink::testing {
namespace {

using ::testing::HasSubstr;

constexpr std::size_t kJpnic = 0;
constexpr std::size_t kRipe = 4;
constexpr const char* kTelecomItalia = "real/ripe/phpwhois-151.99.187.181-telecomitalia-2025.txt";

class ToolRefusalsTest : public ToolTest {};

TEST_F(ToolRefusalsTest, ARefusingRipeIsAskedOnceInABatchOfItsAddresses) {
  server(kRipe).AlwaysReply(Reply::Send(ReadTestData("made-up/ripe-error-201-access-denied.txt")));
  std::string input;
  constexpr int kAddresses = 100;
  for (int i = 0; i < kAddresses; ++i) input += "151.99.187." + std::to_string(i) + "\n";
  ChildRun run;
  run.standard_input = input;
  const ChildResult result = Run({"--no-cache", "-f", "json"}, run);
  EXPECT_EQ(result.exit_status, 69);
  EXPECT_EQ(server(kRipe).ConnectionCount(), 1U);
  const std::vector<std::string> lines = SplitLines(result.standard_output);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kAddresses));
  for (const std::string& line : lines) {
    const auto record = nlohmann::json::parse(line);
    EXPECT_EQ(record["status"], "Refused") << line;
    EXPECT_EQ(record["skipped"], nlohmann::json::array()) << line;
  }
  EXPECT_THAT(result.standard_error,
              HasSubstr("ardelink: 100 of 100 lookups were refused; first refusal: " +
                        server(kRipe).host() + ": %ERROR:201: access denied for 127.0.0.1\n"));
}

TEST_F(ToolRefusalsTest, AnAnswerPastAnUnheardRegistrySaysWhichInEveryFormat) {
  jpnic().AlwaysReply(Reply::Reset());
  server(kRipe).AlwaysReply(Reply::Send(ReadTestData(kTelecomItalia)));
  const std::string jpnic_host = jpnic().host();
  const std::vector<std::string> base = {"--no-cache", "--attempts", "1", "--timeout", "0.1",
                                         "151.99.187.181", "151.99.187.1"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), base.begin(), base.end());
    return more;
  };

  const ChildResult text = Run(with({}));
  EXPECT_EQ(text.exit_status, 0);
  EXPECT_EQ(Count(text.standard_output, "Skipped:       " + jpnic_host + "\n"), 2U);
  // Once a run, however many answers.
  EXPECT_EQ(Count(text.standard_error, "came past a registry"), 1U);
  EXPECT_THAT(text.standard_error,
              HasSubstr("ardelink: 2 answers came past a registry that could not be asked (" +
                        jpnic_host + ")\n"));

  const ChildResult json = Run(with({"-f", "json"}));
  const auto record = nlohmann::ordered_json::parse(SplitLines(json.standard_output).front());
  EXPECT_EQ(record["skipped"], nlohmann::ordered_json::array({jpnic_host}));
  EXPECT_EQ(record.items().begin().key(), "address");
  EXPECT_EQ(std::prev(record.end(), 6).key(), "skipped");

  const ChildResult tsv = Run(with({"-f", "tsv"}));
  const std::vector<std::string> rows = SplitLines(tsv.standard_output);
  ASSERT_GE(rows.size(), 2U);
  EXPECT_TRUE(rows[0].ends_with("\tskipped\tabuse_email\torigin_as\tas_name\ttransport"))
      << rows[0];
  // The reply's abuse line and route object fill the fields after it.
  EXPECT_TRUE(rows[1].ends_with("\t" + jpnic_host + "\tabuse@business.telecomitalia.it\tAS3269\t\twhois"))
      << rows[1];
}

TEST_F(ToolRefusalsTest, AWholeChainsTextShowsNoSkippedLine) {
  const ChildResult result = Run({"--no-cache", "192.41.192.1"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(Count(result.standard_output, "Skipped"), 0U);
  EXPECT_EQ(result.standard_error, "");
}

TEST_F(ToolRefusalsTest, TheRefusalPauseIsAnOption) {
  server(kRipe).AlwaysReply(Reply::Send(ReadTestData("made-up/ripe-error-201-access-denied.txt")));
  const ChildResult result =
      Run({"--no-cache", "--refusal-pause", "0s", "151.99.187.1", "151.99.187.2"});
  EXPECT_EQ(result.exit_status, 69);
  EXPECT_EQ(server(kRipe).ConnectionCount(), 2U);
  EXPECT_EQ(Count(result.standard_output, "Status:        Refused\n"), 2U);
  const ChildResult bad = Run({"--refusal-pause", "ten", "151.99.187.1"});
  EXPECT_EQ(bad.exit_status, 64);
  EXPECT_THAT(bad.standard_error, HasSubstr("bad --refusal-pause value"));
}

}  // namespace
}  // namespace ardelink::testing
