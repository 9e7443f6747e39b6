// ardelink serve reads the tool's configuration file.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child_process.h"
#include "support/serve_fixture.h"

namespace ardelink::testing {
namespace {

class ServeConfigTest : public ServeTest {
 protected:
  // Each call overwrites the same serve.toml, so a test has one configuration at a time. The
  // stream is a temporary and closes before the path is returned, so the file is complete when a
  // server reads it.
  std::string WriteConfig(const std::string& text) {
    const auto path = home_.path() / "serve.toml";
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
};

TEST_F(ServeConfigTest, TheServersOfTheFileAnswerTheApi) {
  // The english key must come before [servers]: in TOML a key after a table header belongs to that
  // table.
  std::string config = "english = true\n[servers]\n";
  for (std::size_t i = 0; i < kRegistries.size(); ++i) {
    config += std::string(kRegistries[i]) + " = \"" + server(i).host() + ":" +
              std::to_string(server(i).port()) + "\"\n";
  }
  // No --server: every registry comes from the file.
  ServeProcess process({"--no-cache", "--config", WriteConfig(config)});
  ASSERT_GT(process.port(), 0) << process.StandardError();
  auto client = process.Client();
  const auto response = client.Get("/api/v1/lookup?address=" + std::string(kFound));
  ASSERT_TRUE(response);
  ASSERT_EQ(response->status, 200) << response->body;
  const auto record = nlohmann::json::parse(response->body);
  EXPECT_EQ(record["status"], "OK");
  // The host of the first fake shows that the address in the file was really used.
  EXPECT_EQ(record["whois_server"], server(0).host());
  // english = true gives the english parameter's default, as --english does.
  EXPECT_EQ(record["organization"], "Japan Network Information Center");
}

// The server's own texts in records follow the language as the tool's do,
// whether --lang or the file sets it; the one record and the batch alike.
TEST_F(ServeConfigTest, TheLanguageGivesTheRecordsTextsAsTheToolWritesThem) {
  // The two ways must give the same texts, so the tool's record is made with --lang en for both,
  // also where the server has the language from the file.
  const std::vector<std::vector<std::string>> kWays = {
      {"--no-cache", "--lang", "en"},
      {"--no-cache", "--config", WriteConfig("lang = \"en\"\n")},
  };
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.back());
    const auto serve = StartCaching(way);
    auto client = serve->Client();
    // One address is found and one is not, so the texts of both kinds of record are compared.
    for (const std::string_view address : {kFound, std::string_view("10.9.8.7")}) {
      const auto response = client.Get("/api/v1/lookup?address=" + std::string(address));
      ASSERT_TRUE(response);
      EXPECT_EQ(MaskTimes(response->body), ToolJson(address, {"--lang", "en"}));
    }
    const auto batch = client.Post("/api/v1/lookups", nlohmann::json({kFound}).dump(),
                                   "application/json");
    ASSERT_TRUE(batch);
    const auto record = nlohmann::json::parse(batch->body);
    // In the default language these fields read 日本 (JP) and have a full-width tilde between the
    // ends of the range.
    EXPECT_EQ(record["country"], "Japan (JP)");
    EXPECT_EQ(record["ip_range"], "192.41.192.0 - 192.41.192.255");
    EXPECT_EQ(record["organization"], "Japan Network Information Center");
  }
}

TEST_F(ServeConfigTest, ABadKeyStopsTheServerNamingItsLine) {
  ChildRun run;
  run.arguments = {"serve", "--listen", "127.0.0.1:0", "--config",
                   WriteConfig("jobs = 2\n\nlisten = \"0.0.0.0:80\"\n")};
  const ChildResult result = RunChild(std::string(kToolPath), run);
  EXPECT_EQ(result.exit_status, 64);
  EXPECT_NE(result.standard_error.find("serve.toml:3: unknown key 'listen'"), std::string::npos)
      << result.standard_error;
}

}  // namespace
}  // namespace ardelink::testing
