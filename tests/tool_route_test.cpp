// The tool's --route: the holder's registry is asked first, and the
// transcript with -a holds its turn alone when it answers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/tool_fixture.h"

namespace ardelink::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::size_t kRipe = 4;
constexpr std::string_view kRipeAddress = "62.97.102.115";

class ToolRouteTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (IsSkipped()) return;
    server(kRipe).SetHandler(
        [found = ReadTestData("real/ripe/phpwhois-62.97.102.115-small-assignment-unfiltered.txt"),
         usual = nothing_here_[kRipe]](std::string_view query) {
          return AddressOfQuery(query) == kRipeAddress ? Reply::Send(found) : usual;
        });
  }

  std::vector<std::size_t> Connections() {
    std::vector<std::size_t> counts;
    for (std::size_t i = 0; i < kRegistries.size(); ++i) {
      counts.push_back(server(i).ConnectionCount());
    }
    return counts;
  }
};

TEST_F(ToolRouteTest, AsksTheHoldersRegistryAloneAndAnswersAsTheChain) {
  const ChildResult chain = Run({"--no-cache", "-a", "-l", std::string(kRipeAddress)});
  EXPECT_EQ(chain.exit_status, 0);
  EXPECT_EQ(Connections(), (std::vector<std::size_t>{1, 1, 1, 1, 1, 0, 0, 0}));

  const ChildResult routed =
      Run({"--no-cache", "--route", "-a", "-l", std::string(kRipeAddress)});
  EXPECT_EQ(routed.exit_status, 0);
  EXPECT_EQ(Connections(), (std::vector<std::size_t>{1, 1, 1, 1, 2, 0, 0, 0}));
  EXPECT_THAT(routed.standard_output, HasSubstr("Avancem amb Voste S.L."));
  EXPECT_THAT(routed.standard_output, HasSubstr("127.0.0.6 Start"));
  EXPECT_THAT(routed.standard_output, Not(HasSubstr("127.0.0.2 Start")));
  EXPECT_THAT(chain.standard_output, HasSubstr("127.0.0.2 Start"));
  // Without the transcript, the two outputs are the same, but for the
  // second each was answered at.
  const auto without_time = [](std::string text) {
    return std::regex_replace(text, std::regex("Answered at: *[^\n]*"), "Answered at:");
  };
  EXPECT_EQ(without_time(Run({"--no-cache", "--route", std::string(kRipeAddress)}).standard_output),
            without_time(Run({"--no-cache", std::string(kRipeAddress)}).standard_output));
}

TEST_F(ToolRouteTest, TheConfigurationRoutesAsTheOptionDoes) {
  const std::filesystem::path config = home_.path() / "config/ardelink/config.toml";
  std::filesystem::create_directories(config.parent_path());
  std::ofstream(config) << "route = true\n";
  const ChildResult routed = Run({"--no-cache", std::string(kRipeAddress)});
  EXPECT_EQ(routed.exit_status, 0) << routed.standard_error;
  EXPECT_THAT(routed.standard_output, HasSubstr("Avancem amb Voste S.L."));
  EXPECT_EQ(Connections(), (std::vector<std::size_t>{0, 0, 0, 0, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace ardelink::testing
