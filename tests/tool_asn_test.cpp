// The tool's --asn: AS numbers as input, in the arguments, on standard
// input, in the configuration file and in the text --extract reads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/tool_fixture.h"

namespace ardelink::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class ToolAsnTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (IsSkipped()) return;
    // JPNIC holds AS2497 besides the fixture's address.
    jpnic().SetHandler([as = Iso2022Jp(ReadTestData("made-up/jpnic-AS2497-ja.txt")),
                        found = ReadTestData(kJapaneseReplyFile)](std::string_view query) {
      if (query == "AS2497") return Reply::Send(as);
      if (query == "192.41.192.1") return Reply::Send(found);
      return Reply::Send(JpnicBanner() + "No match!!\r\n");
    });
  }
};

TEST_F(ToolAsnTest, AnAsIsLookedUpAndBareNumbersOnlyWithAsn) {
  struct Case {
    std::vector<std::string> arguments;
    int exit_status;
    std::vector<std::string> jpnic_queries;
  };
  const std::vector<Case> cases = {
      {{"AS2497"}, 0, {"AS2497"}},
      {{"as2497"}, 0, {"AS2497"}},
      {{"--asn", "2497"}, 0, {"AS2497"}},
      // Without --asn digits are no address: nothing is sent.
      {{"2497"}, 2, {}},
      {{"AS99999999999"}, 2, {}},
      {{"ASx"}, 2, {}},
      // Special-purpose numbers are answered here.
      {{"AS64512", "AS4294967294"}, 0, {}},
      // Nobody holds it.
      {{"AS3333"}, 1, {"AS3333"}},
  };
  for (const Case& c : cases) {
    jpnic().ForgetQueries();
    std::vector<std::string> arguments = {"--no-cache", "-f", "json"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ChildResult result = RunWithoutAskSpecial(arguments);
    EXPECT_EQ(result.exit_status, c.exit_status) << c.arguments.back();
    EXPECT_EQ(jpnic().Queries(), c.jpnic_queries) << c.arguments.back();
  }
}

// An AS has no address range: its text shows none, and a special-purpose
// block of AS numbers is an AS range.
TEST_F(ToolAsnTest, TheRecordOfAnAsNamesItsHolderAndNoAddressRange) {
  const ChildResult result = Run({"--no-cache", "AS2497"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_THAT(result.standard_output, HasSubstr("株式会社インターネットイニシアティブ"));
  EXPECT_THAT(result.standard_output, ::testing::Not(HasSubstr("range:")));
  const ChildResult special = RunWithoutAskSpecial({"--no-cache", "AS64512"});
  EXPECT_THAT(special.standard_output, HasSubstr("\nAS range:      AS64512 ～ AS65534\n"));
  EXPECT_THAT(special.standard_output, ::testing::Not(HasSubstr("IP range")));
}

TEST_F(ToolAsnTest, ExtractTakesAsWordsOnlyWithAsn) {
  const std::string log = "drop 192.41.192.1 origin AS2497 peer as2497 and 2497\n";
  ChildRun without;
  without.standard_input = log;
  EXPECT_EQ(Run({"--no-cache", "--extract"}, without).exit_status, 0);
  EXPECT_THAT(jpnic().Queries(), ElementsAre("192.41.192.1"));

  jpnic().ForgetQueries();
  ChildRun with;
  with.standard_input = log;
  EXPECT_EQ(Run({"--no-cache", "--extract", "--asn"}, with).exit_status, 0);
  EXPECT_THAT(jpnic().Queries(), ElementsAre("192.41.192.1", "AS2497"));
}

TEST_F(ToolAsnTest, TheConfigurationKeyTakesBareNumbers) {
  const std::filesystem::path file = home_.path() / "asn.toml";
  std::ofstream(file, std::ios::binary) << "asn = true\n";
  const ChildResult result = Run({"--no-cache", "--config", file.string(), "2497"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_THAT(jpnic().Queries(), ElementsAre("AS2497"));
  std::ofstream(file, std::ios::binary) << "asn = false\n";
  jpnic().ForgetQueries();
  EXPECT_EQ(Run({"--no-cache", "--config", file.string(), "2497"}).exit_status, 2);
  EXPECT_THAT(jpnic().Queries(), IsEmpty());
}

}  // namespace
}  // namespace ardelink::testing
