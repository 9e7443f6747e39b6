/*
 * Runs the built tool as a child process where the WHOIS port refuses and a loopback HTTPS server
 * answers RDAP from recorded data. SetUp prepares, in order, the cache folder, the server's
 * answers, a bootstrap file that names the server, and a closed port. Run points the registries at
 * that port and adds the test's arguments; OverRdap supplies the arguments that lead to the HTTPS
 * server instead. The tests then read the exit status, the output and the server's list of request
 * paths, which tells a fresh answer from a cached one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ardelink/address.h"
#include "support/child_process.h"
#include "support/closed_port.h"
#include "support/fake_https_server.h"
#include "support/rdap_answers.h"
#include "support/test_data.h"
#include "support/tool_fixture.h"
#include "support/tool_home.h"

namespace ardelink::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Every port-43 registry refuses the connection, as behind a firewall that
// lets only web traffic out; one loopback RDAP service answers for every
// address with the real answers.
class ToolTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kToolPath.empty()) GTEST_SKIP() << "the tool is not built";
    ASSERT_FALSE(home_.path().empty());
    // Sends the tool's cache into the test's own folder, so that runs within one test share it and
    // separate tests do not.
    KeepToolCacheIn(home_.path());
    std::map<std::string, std::string> answers;
    for (const RealAnswer& real : kRealAnswers) {
      // The key holds the address as ToString writes it, since the request path has to match it
      // byte for byte.
      answers["/ip/" + Address::Parse(real.address)->ToString()] =
          BodyOf(ReadTestData(std::string("rdap/") + real.file));
    }
    // The handler outlives SetUp, so it takes the map by value; an address outside the table gets
    // a 404.
    server_.SetHandler([answers](std::string_view path) {
      const auto found = answers.find(std::string(path));
      return found == answers.end() ? HttpsReply::Json(R"({"errorCode": 404})", 404)
                                    : HttpsReply::Json(found->second);
    });
    bootstrap_ = (home_.path() / "bootstrap.json").string();
    // One service entry with two catch-all prefixes sends IPv4 and IPv6 alike to the loopback
    // server. The temporary stream closes at the end of the statement, so the file is complete
    // before a child reads it.
    std::ofstream(bootstrap_) << R"({"services": [[["0.0.0.0/0", "::/0"], [")"
                              << server_.base_url() << R"("]]]})";
    closed_ = ClosedPort();
  }

  // Runs the tool with the arguments of the test placed after the common ones. The exit status is
  // left to the caller, since several tests expect a failure; what is checked here is that the
  // child did not hang.
  ChildResult Run(const std::vector<std::string>& arguments) {
    ChildRun run;
    for (const std::string_view registry : kRegistries) {
      run.arguments.push_back("--server");
      run.arguments.push_back(std::string(registry) + "=127.0.0.1:" + std::to_string(closed_));
    }
    run.arguments.insert(run.arguments.end(), {"--timeout", "2", "--attempts", "1"});
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    ChildResult result = RunChild(std::string(kToolPath), run);
    EXPECT_FALSE(result.timed_out);
    return result;
  }

  // Sets no cache option: callers add --no-cache unless the cache is what they test. The CA file
  // is needed because the server's certificate comes from the test itself.
  std::vector<std::string> OverRdap(const std::string& transport) {
    return {"--transport", transport, "--rdap-bootstrap", bootstrap_, "--rdap-ca-file",
            certificates_.ca_file};
  }

  // Reads one JSON object per line. ordered_json keeps the fields in the order written, which the
  // check for the last field needs: plain json sorts its keys and would put whois_server after
  // transport.
  static std::vector<nlohmann::ordered_json> Records(const std::string& lines) {
    std::vector<nlohmann::ordered_json> records;
    for (const std::string& line : SplitLines(lines)) {
      if (!line.empty()) records.push_back(nlohmann::ordered_json::parse(line));
    }
    return records;
  }

  // The order of these members matters: certificates_ is written under home_, and server_ is built
  // from certificates_. Destruction runs the other way, so the server goes before the files.
  TemporaryFolder home_;
  TestCertificates certificates_{{"IP:127.0.0.1"}, home_.path().string()};
  FakeHttpsServer server_{certificates_};
  std::string bootstrap_;
  std::uint16_t closed_ = 0;
};

TEST_F(ToolTransportTest, AutoAnswersEveryRealAnswerOverRdapWherePort43IsClosed) {
  std::vector<std::string> addresses;
  for (const RealAnswer& real : kRealAnswers) addresses.push_back(real.address);
  std::vector<std::string> arguments = OverRdap("auto");
  arguments.insert(arguments.end(), {"--no-cache", "-f", "json"});
  arguments.insert(arguments.end(), addresses.begin(), addresses.end());
  const ChildResult answered = Run(arguments);
  EXPECT_EQ(answered.exit_status, 0) << answered.standard_error;
  const std::vector<nlohmann::ordered_json> records = Records(answered.standard_output);
  ASSERT_EQ(records.size(), std::size(kRealAnswers));
  for (std::size_t i = 0; i < records.size(); ++i) {
    const RealAnswer& real = kRealAnswers[i];
    const nlohmann::ordered_json& record = records[i];
    SCOPED_TRACE(real.file);
    EXPECT_EQ(record["status"], "OK");
    EXPECT_EQ(record["range_start"], real.range_start);
    EXPECT_EQ(record["range_end"], real.range_end);
    EXPECT_EQ(record["organization_en"], real.holder);
    EXPECT_EQ(record["country_code"], real.country);
    EXPECT_EQ(record["abuse_email"], real.abuse_email);
    EXPECT_EQ(record["whois_server"], "127.0.0.1");
    EXPECT_EQ(record["transport"], "rdap");
    // The new field comes last, after every field that was there before.
    EXPECT_EQ(std::prev(record.end()).key(), "transport");
  }

  // Over port 43 alone nothing answers, as before there was RDAP.
  std::vector<std::string> whois_only = {"--transport", "whois", "--no-cache", "-f", "json"};
  whois_only.insert(whois_only.end(), addresses.begin(), addresses.end());
  const ChildResult unreachable = Run(whois_only);
  EXPECT_EQ(unreachable.exit_status, 69);
  for (const nlohmann::ordered_json& record : Records(unreachable.standard_output)) {
    EXPECT_EQ(record["status"], "Unreachable");
    EXPECT_EQ(record["transport"], "whois");
  }
}

TEST_F(ToolTransportTest, TextSaysTransportOnlyOfAnAnswerOverRdap) {
  std::vector<std::string> arguments = OverRdap("rdap");
  arguments.insert(arguments.end(), {"--no-cache", "62.239.237.1"});
  const ChildResult rdap = Run(arguments);
  EXPECT_EQ(rdap.exit_status, 0) << rdap.standard_error;
  EXPECT_THAT(rdap.standard_output, HasSubstr("\nTransport:     rdap\nCached:"));

  const ChildResult whois = Run({"--no-cache", "62.239.237.1"});
  EXPECT_EQ(whois.exit_status, 69);
  EXPECT_THAT(whois.standard_output, Not(HasSubstr("Transport")));
  // The TSV and CSV headers end with the new column.
  for (const std::string format : {"tsv", "csv"}) {
    // The lookup is refused here as well, but the header has to be printed all the same.
    const ChildResult table = Run({"--no-cache", "-f", format, "62.239.237.1"});
    const std::string header = SplitLines(table.standard_output).at(0);
    EXPECT_TRUE(header.ends_with("as_name\ttransport") || header.ends_with("as_name,transport"))
        << header;
  }
}

// Runs without --no-cache: the first run fills the cache, the second must miss it over port 43,
// and the third must hit it.
TEST_F(ToolTransportTest, AnswersOverRdapAreKeptApartFromThoseOfPort43) {
  std::vector<std::string> rdap = OverRdap("rdap");
  rdap.insert(rdap.end(), {"-f", "json", "62.239.237.1"});
  const std::vector<nlohmann::ordered_json> asked = Records(Run(rdap).standard_output);
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0]["cached"], false);
  const std::size_t requests = server_.paths().size();

  // The same servers over port 43 do not get the RDAP answer.
  const std::vector<nlohmann::ordered_json> whois =
      Records(Run({"-f", "json", "62.239.237.1"}).standard_output);
  ASSERT_EQ(whois.size(), 1U);
  EXPECT_EQ(whois[0]["status"], "Unreachable");

  const std::vector<nlohmann::ordered_json> kept = Records(Run(rdap).standard_output);
  ASSERT_EQ(kept.size(), 1U);
  EXPECT_EQ(kept[0]["cached"], true);
  EXPECT_EQ(kept[0]["transport"], "rdap");
  EXPECT_EQ(kept[0]["organization_en"], asked[0]["organization_en"]);
  // An unchanged count shows that neither of the last two runs asked the RDAP server.
  EXPECT_EQ(server_.paths().size(), requests);
}

TEST_F(ToolTransportTest, UnusableTransportSettingsAreUsageErrors) {
  const std::string not_json = (home_.path() / "not-bootstrap.json").string();
  std::ofstream(not_json) << "<html>a mirror's error page</html>";
  const std::string no_services = (home_.path() / "no-services.json").string();
  // Valid JSON, so it gets past the parser and fails on the absent list instead.
  std::ofstream(no_services) << R"({"version": "1.0"})";
  const std::string missing = (home_.path() / "missing.pem").string();
  const std::string config = (home_.path() / "config.toml").string();
  // The bad value stands on the first line, hence the :1: in the expected message.
  std::ofstream(config) << "transport = \"sideways\"\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--transport", "https"}, "bad --transport value 'https': want whois, rdap or auto"},
      {{"--rdap-bootstrap", not_json}, "--rdap-bootstrap '" + not_json + "': "},
      {{"--rdap-bootstrap", no_services}, "no \"services\" list"},
      {{"--rdap-bootstrap", missing}, "cannot be read"},
      {{"--rdap-ca-file", missing}, "--rdap-ca-file '" + missing + "' cannot be read"},
      {{"--config", config}, config + ":1: bad --transport value 'sideways'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("62.239.237.1");
    const ChildResult result = Run(arguments);
    EXPECT_EQ(result.exit_status, 64) << c.message;
    EXPECT_THAT(result.standard_error, HasSubstr(c.message));
    EXPECT_EQ(result.standard_output, "");
  }
  // Together with the empty standard output this shows that the tool stops before its first
  // lookup.
  EXPECT_TRUE(server_.paths().empty());
}

TEST_F(ToolTransportTest, ConfigurationKeysSetTheTransport) {
  const std::string config = (home_.path() / "rdap.toml").string();
  std::ofstream(config) << "transport = \"rdap\"\nrdap-bootstrap = \"" << bootstrap_
                        << "\"\nrdap-ca-file = \"" << certificates_.ca_file << "\"\n";
  const ChildResult result =
      Run({"--config", config, "--no-cache", "-f", "json", "62.239.237.1"});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  const std::vector<nlohmann::ordered_json> records = Records(result.standard_output);
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0]["transport"], "rdap");
  // The command line wins over the file.
  const ChildResult whois = Run({"--config", config, "--transport", "whois", "--no-cache",
                                 "62.239.237.1"});
  // Port 43 is refused, so 69 instead of 0 proves that whois replaced the file's rdap.
  EXPECT_EQ(whois.exit_status, 69);
}

}  // namespace
}  // namespace ardelink::testing
