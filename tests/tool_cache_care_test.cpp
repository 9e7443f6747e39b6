// ardelink cache: what a run kept, seen, listed, pruned and cleared from
// the command line, against loopback fake registries.

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/tool_fixture.h"

namespace ardelink::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ToolCacheCareTest : public ToolTest {
 protected:
  std::string CacheFile() const { return (home_.path() / "xdg/ardelink/answers.sqlite").string(); }

  // The cache command alone: it takes no --server.
  ChildResult Cache(std::vector<std::string> arguments) {
    ChildRun run;
    run.arguments = {"cache"};
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    ChildResult result = RunChild(std::string(kToolPath), run);
    EXPECT_FALSE(result.timed_out);
    return result;
  }

  // The value of a "key<TAB>value" line of cache stats.
  std::string Stat(const std::string& stats, const std::string& key) {
    for (const std::string& line : SplitLines(stats)) {
      // The tab belongs to the match: without it "file" would also take the line of "file_bytes".
      // The first match is returned, so keys that repeat, such as status, are checked on the whole
      // text instead.
      if (line.starts_with(key + "\t")) return line.substr(key.size() + 1);
    }
    // Differs from an empty value, and std::stoll throws on it, so a lost line cannot pass for a
    // number.
    return "(missing)";
  }
};

TEST_F(ToolCacheCareTest, StatsCountWhatARunKept) {
  ASSERT_EQ(Run({"192.41.192.1", "10.1.2.3"}).exit_status, 1);
  const ChildResult stats = Cache({"stats"});
  ASSERT_EQ(stats.exit_status, 0) << stats.standard_error;
  const std::string& out = stats.standard_output;
  EXPECT_EQ(Stat(out, "file"), CacheFile());
  EXPECT_EQ(Stat(out, "answers"), "2");
  // Two answers but one network: only the answer from jpnic has a range, and the NotFound has
  // none.
  EXPECT_EQ(Stat(out, "networks"), "1");
  EXPECT_NE(Stat(out, "file_bytes"), "0");
  EXPECT_THAT(MaskTimes(out), HasSubstr("oldest\tTIME\nnewest\tTIME\n"));
  EXPECT_THAT(out, HasSubstr("status\tNotFound\t1\nstatus\tOK\t1\n"));
  // The NotFound was given by no registry.
  EXPECT_THAT(out, HasSubstr("registry\t\t1\nregistry\tjpnic\t1\n"));
}

TEST_F(ToolCacheCareTest, ListShowsTheKeptAnswersTheOptionsTake) {
  ASSERT_EQ(Run({"192.41.192.1", "10.1.2.3"}).exit_status, 1);
  const std::string header =
      "answered_at\tstatus\taddress\trange_start\trange_end\torganization_jp\torganization_en\t"
      "country_code\tcountry\twhois_server\n";
  const ChildResult not_found = Cache({"list", "--not-found"});
  EXPECT_EQ(not_found.exit_status, 0) << not_found.standard_error;
  // The header has ten columns; after time, status and address the NotFound leaves seven empty,
  // hence the seven tabs.
  EXPECT_EQ(MaskTimes(not_found.standard_output), header + "TIME\tNotFound\t10.1.2.3\t\t\t\t\t\t\t\n");
  // Both options have to hold for an answer to be listed. The two ways to give a value, with = and
  // as the next argument, are used side by side.
  const ChildResult jpnic_range = Cache({"list", "--registry=jpnic", "--range", "192.41.0.0/16"});
  EXPECT_EQ(MaskTimes(jpnic_range.standard_output),
            header + "TIME\tOK\t192.41.192.1\t192.41.192.0\t192.41.192.255\t" +
                std::string(kOrgJapanese) + "\t" + std::string(kOrgEnglish) + "\tJP\t" +
                std::string(kCountry) + "\t127.0.0.2\n");
  // Both answers are younger than an hour, but neither OK nor NotFound counts as failed. An empty
  // list still prints its header.
  EXPECT_EQ(Cache({"list", "--younger-than", "1h", "--failed"}).standard_output, header);
}

TEST_F(ToolCacheCareTest, PruneOlderThanNothingLeavesNoneAndTheFileShrinks) {
  ASSERT_EQ(Run({"-l", "192.41.192.1", "10.1.2.3"}).exit_status, 1);
  const std::string before = Stat(Cache({"stats"}).standard_output, "file_bytes");
  // An age of zero takes in even the answers kept a moment ago.
  const ChildResult prune = Cache({"prune", "--older-than", "0s"});
  EXPECT_EQ(prune.exit_status, 0) << prune.standard_error;
  EXPECT_THAT(prune.standard_output, HasSubstr("dropped 2 answers"));
  const std::string stats = Cache({"stats"}).standard_output;
  EXPECT_EQ(Stat(stats, "answers"), "0");
  // Compared as numbers, since as text "8192" would come after "12288". SQLite keeps freed pages
  // in the file until it is compacted, so deleting the rows alone would not make it smaller.
  EXPECT_LT(std::stoll(Stat(stats, "file_bytes")), std::stoll(before));
}

TEST_F(ToolCacheCareTest, ARunAfterClearAsksTheRegistriesAgain) {
  ASSERT_EQ(Run({"192.41.192.1"}).exit_status, 0);
  ASSERT_EQ(Run({"192.41.192.1"}).exit_status, 0);
  EXPECT_EQ(jpnic().Queries().size(), 1U);  // the second from the cache
  const ChildResult clear = Cache({"clear"});
  EXPECT_EQ(clear.exit_status, 0) << clear.standard_error;
  EXPECT_THAT(clear.standard_output, HasSubstr("dropped 1 answers"));
  const ChildResult again = Run({"-f", "tsv", "192.41.192.1"});
  EXPECT_EQ(again.exit_status, 0);
  // The cached column: this answer came from the registry.
  EXPECT_THAT(again.standard_output, HasSubstr("\tfalse\t"));
  // The queries were not forgotten in between, so this is the one from before the clear plus one
  // more.
  EXPECT_EQ(jpnic().Queries().size(), 2U);
}

TEST_F(ToolCacheCareTest, NoCommandMakesAFileThatIsNotThere) {
  const ChildResult path = Cache({"path"});
  EXPECT_EQ(path.exit_status, 0);
  // The path is reported even though no file is there yet.
  EXPECT_EQ(path.standard_output, CacheFile() + "\n");
  const ChildResult stats = Cache({"stats"});
  EXPECT_EQ(stats.exit_status, 0);
  EXPECT_EQ(Stat(stats.standard_output, "answers"), "0");
  EXPECT_EQ(Stat(stats.standard_output, "file_bytes"), "0");
  EXPECT_EQ(Cache({"list"}).exit_status, 0);
  EXPECT_EQ(Cache({"clear"}).standard_output, "dropped 0 answers: there is no cache file\n");
  EXPECT_FALSE(std::filesystem::exists(CacheFile()));
  // A path given with --cache is printed as it was typed, not made absolute.
  EXPECT_EQ(Cache({"path", "--cache", "elsewhere.sqlite"}).standard_output, "elsewhere.sqlite\n");
}

TEST_F(ToolCacheCareTest, UsageErrorsNameTheProblemAndTouchNothing) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{}, "cache wants a command"},
      {{"drop"}, "unknown cache command 'drop'"},
      {{"prune"}, "cache prune wants --older-than"},
      {{"stats", "--failed"}, "cache stats takes no --failed"},
      {{"list", "--older-than", "soon"}, "bad --older-than value 'soon'"},
      {{"list", "--range", "10.0.0.0/33"}, "bad --range value '10.0.0.0/33'"},
      {{"list", "--failed=yes"}, "option --failed takes no value"},
      {{"list", "--status"}, "option --status wants a value"},
      {{"list", "--servers"}, "unknown option '--servers'"},
      {{"list", "10.0.0.1"}, "unexpected '10.0.0.1'"},
  };
  for (const auto& c : cases) {
    const ChildResult result = Cache(c.arguments);
    // 64 is EX_USAGE of sysexits.h, distinct from the 1 of an address nobody holds.
    EXPECT_EQ(result.exit_status, 64) << c.message;
    EXPECT_THAT(result.standard_error, HasSubstr(c.message));
    EXPECT_EQ(result.standard_output, "");
  }
  // Checked once after the loop, which is enough: a file made by one of the cases would still be
  // there.
  EXPECT_FALSE(std::filesystem::exists(CacheFile()));
  const ChildResult help = Cache({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  for (const char* word : {"stats", "list", "prune", "clear", "path", "--older-than", "--range"}) {
    EXPECT_THAT(help.standard_output, HasSubstr(word));
  }
  EXPECT_THAT(Run({"--help"}).standard_output, HasSubstr("ardelink cache stats|list|prune|clear|path"));
  // The main help names the cache commands but leaves their options to the help of cache itself.
  EXPECT_THAT(Run({"--help"}).standard_output, Not(HasSubstr("--older-than")));
}

}  // namespace
}  // namespace ardelink::testing
