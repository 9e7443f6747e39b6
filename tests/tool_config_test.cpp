// The configuration file: the same records as the options it stands for,
// the command line over it, and every problem in it a usage error that
// names its line.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tool_fixture.h"

namespace ardelink::testing {
namespace {

// Runs the tool as a child process against TOML files written under the fixture's home, and judges
// it by exit status, output and the files it leaves behind. A test writes a file with Write,
// usually at DefaultFile, then starts the tool with Run, which adds the fixture's server options,
// or with RunAlone, which does not, so that the servers have to come from the file. Environment
// variables are set in the test process itself and unset again soon after the runs that need them,
// because they would otherwise steer later runs too.
class ToolConfigTest : public ToolTest {
 protected:
  // Replaces whatever the path held, so a test can write the default file again and again. The
  // path comes back for use as an argument.
  std::filesystem::path Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before a tool starts. Binary mode keeps line ends as given, which the line numbers expected
    // below count on.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // The loopback servers as the file's section.
  std::string ServersSection() {
    // A TOML table runs to the next header or the end of the file, so top-level keys such as
    // timeout must stand before this text.
    std::string section = "[servers]\n";
    for (std::size_t i = 0; i < kRegistries.size(); ++i) {
      section += std::string(kRegistries[i]) + " = \"" + server(i).host() + ":" +
                 std::to_string(server(i).port()) + "\"\n";
    }
    return section;
  }

  // The tool without the fixture's --server options.
  ChildResult RunAlone(std::vector<std::string> arguments) {
    ChildRun run;
    run.arguments = std::move(arguments);
    ChildResult result = RunChild(std::string(kToolPath), run);
    // An EXPECT, since a fatal ASSERT cannot return from a function that yields a value; the
    // caller still gets the result to examine.
    EXPECT_FALSE(result.timed_out);
    return result;
  }

  std::filesystem::path DefaultFile() { return home_.path() / "config/ardelink/config.toml"; }
};

TEST_F(ToolConfigTest, AFileWithServersAndATimeoutGivesTheRecordsOfTheOptions) {
  // Shared by all four runs, so that they differ only in where the timeout and the servers come
  // from.
  const std::vector<std::string> addresses = {"--no-cache", "-f", "tsv", "192.41.192.1",
                                              "20.0.0.5"};
  std::vector<std::string> with_options = {"--timeout", "2.5"};
  with_options.insert(with_options.end(), addresses.begin(), addresses.end());
  const ChildResult by_options = Run(with_options);
  // This run is the yardstick for the other three, so the test stops here if it did not end as
  // expected.
  ASSERT_EQ(by_options.exit_status, 1) << by_options.standard_error;

  const std::string config = "timeout = 2.5\n" + ServersSection();
  const auto named = Write(home_.path() / "named.toml", config);
  std::vector<std::string> with_file = {"--config", named.string()};
  with_file.insert(with_file.end(), addresses.begin(), addresses.end());
  const ChildResult by_file = RunAlone(with_file);
  EXPECT_EQ(by_file.exit_status, 1) << by_file.standard_error;
  // The runs take place at different moments, so times are masked before the outputs are compared.
  EXPECT_EQ(MaskTimes(by_file.standard_output), MaskTimes(by_options.standard_output));

  // The default file, and the one ARDELINK_CONFIG names, are read the same.
  Write(DefaultFile(), config);
  const ChildResult by_default = RunAlone(addresses);
  EXPECT_EQ(MaskTimes(by_default.standard_output), MaskTimes(by_options.standard_output));
  // With the default file gone, only the variable can lead the next run to these settings.
  std::filesystem::remove(DefaultFile());
  ::setenv("ARDELINK_CONFIG", named.c_str(), 1);
  const ChildResult by_variable = RunAlone(addresses);
  ::unsetenv("ARDELINK_CONFIG");
  EXPECT_EQ(MaskTimes(by_variable.standard_output), MaskTimes(by_options.standard_output));
}

TEST_F(ToolConfigTest, TheCommandLineWinsOverTheFile) {
  // The file's JPNIC is a closed port; the command line's is the fixture's.
  Write(DefaultFile(), "format = \"json\"\nenglish = true\n[servers]\njpnic = \"127.0.0.1:1\"\n");
  // Run's server options and -f tsv both contradict the file: had the file won, the lookup would
  // go to port 1 and the output would be JSON.
  const ChildResult run = Run({"--no-cache", "-f", "tsv", "192.41.192.1"});
  ASSERT_EQ(run.exit_status, 0) << run.standard_error;
  const auto lines = SplitLines(run.standard_output);
  // A header and one record; checked fatally because both are indexed below.
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_TRUE(lines[0].starts_with("address\tstatus\torganization\t"));
  // english = true from the file still holds.
  EXPECT_NE(lines[1].find(std::string("\t") + std::string(kOrgEnglish) + "\t"),
            std::string::npos);
}

TEST_F(ToolConfigTest, EveryProblemOfTheFileIsAUsageErrorNamingItsLine) {
  struct Case {
    std::string text;
    std::string says;  // after "config.toml:LINE: "
    int line;
  };
  const std::vector<Case> cases = {
      {"timeout = 2\nbogus = 1\n", "unknown key 'bogus'", 2},
      {"[servers]\njpnic = \"127.0.0.1:43\"\nnowhere = \"127.0.0.1\"\n",
       "unknown registry name 'nowhere'", 3},
      {"\n\ntimeout = \"fast\"\n", "bad --timeout value 'fast'", 3},
      {"attempts = 11\n", "bad --attempts value '11'", 1},
      {"max-age = \"7 days\"\n", "bad --max-age value", 1},
      {"format = \"xml\"\n", "bad --format value 'xml'", 1},
      {"lang = \"fr\"\n", "bad --lang value 'fr'", 1},
      {"english = \"yes\"\n", "'english' wants true or false", 1},
      {"timeout = 2\nroute = 1\n", "'route' wants true or false", 2},
      {"refusal-pause = \"a while\"\n", "bad --refusal-pause value", 1},
      {"timeout = true\n", "'timeout' wants a value, not true or false", 1},
      {"per-server = [1, 2]\n", "'per-server' wants a text, a number or true/false", 1},
      {"timeout = 2\ntimeout = 3\n", "", 2},
      {"timeout =\n", "", 1},
  };
  for (const Case& c : cases) {
    Write(DefaultFile(), c.text);
    const ChildResult run = Run({"192.41.192.1"});
    EXPECT_EQ(run.exit_status, 64) << c.text;
    EXPECT_TRUE(run.standard_output.empty()) << c.text;
    // For the first case this gives "config.toml:2: unknown key 'bogus'". Starting at the file
    // name leaves the directory before it out of the match.
    const std::string where = "config.toml:" + std::to_string(c.line) + ": " + c.says;
    EXPECT_NE(run.standard_error.find(where), std::string::npos)
        << c.text << "\n" << run.standard_error;
  }
  // Shows that the bad files stopped the tool before it asked this registry. It has to come before
  // the run below, which does a real lookup.
  EXPECT_EQ(jpnic().ConnectionCount(), 0U);
  // --no-config reads none of it.
  EXPECT_EQ(Run({"--no-config", "--no-cache", "192.41.192.1"}).exit_status, 0);
}

TEST_F(ToolConfigTest, AFileTheUserNamedMustBeThere) {
  const std::string missing = (home_.path() / "missing.toml").string();
  ChildResult run = Run({"--config", missing, "192.41.192.1"});
  EXPECT_EQ(run.exit_status, 64);
  EXPECT_NE(run.standard_error.find(missing), std::string::npos) << run.standard_error;
  ::setenv("ARDELINK_CONFIG", missing.c_str(), 1);
  // A file named by the variable is held to the same rule as one named by the option.
  run = Run({"192.41.192.1"});
  ::unsetenv("ARDELINK_CONFIG");
  EXPECT_EQ(run.exit_status, 64);
  // Adding --no-config does not excuse a missing file that --config names.
  EXPECT_EQ(Run({"--config", missing, "--no-config", "192.41.192.1"}).exit_status, 64);
}

TEST_F(ToolConfigTest, TheCacheFileComesFromTheOptionTheVariableOrTheFile) {
  const auto from_file = home_.path() / "from-file.sqlite";
  const auto from_variable = home_.path() / "from-variable.sqlite";
  const auto from_option = home_.path() / "from-option.sqlite";
  // This file stays in place for the whole test, so the later runs must override its cache setting
  // rather than find none.
  Write(DefaultFile(), "cache = \"" + from_file.string() + "\"\nmax-age = \"1d\"\n");
  ASSERT_EQ(Run({"192.41.192.1"}).exit_status, 0);
  EXPECT_TRUE(std::filesystem::exists(from_file));
  ::setenv("ARDELINK_CACHE", from_variable.c_str(), 1);
  ASSERT_EQ(Run({"192.41.192.1"}).exit_status, 0);
  EXPECT_TRUE(std::filesystem::exists(from_variable));
  // The variable is still set here, so from_option can only appear if the option beats both the
  // variable and the file.
  ASSERT_EQ(Run({"--cache", from_option.string(), "192.41.192.1"}).exit_status, 0);
  ::unsetenv("ARDELINK_CACHE");
  EXPECT_TRUE(std::filesystem::exists(from_option));
  // The file's cache gives way to --no-cache on the command line.
  EXPECT_EQ(Run({"--no-cache", "192.41.192.1"}).exit_status, 0);
}

}  // namespace
}  // namespace ardelink::testing
