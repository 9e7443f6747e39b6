// ardelink serve reads the tool's configuration file.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/serve_fixture.h"

namespace ardelink::testing {
namespace {

class ServeConfigTest : public ServeTest {
 protected:
  std::string WriteConfig(const std::string& text) {
    const auto path = home_.path() / "serve.toml";
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
};

TEST_F(ServeConfigTest, TheServersOfTheFileAnswerTheApi) {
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
  EXPECT_EQ(record["whois_server"], server(0).host());
  // english = true gives the english parameter's default, as --english does.
  EXPECT_EQ(record["organization"], "Japan Network Information Center");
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
