#ifndef ARDELINK_TESTS_SUPPORT_TOOL_FIXTURE_H
#define ARDELINK_TESTS_SUPPORT_TOOL_FIXTURE_H

// The suites that run the built tool: eight loopback WHOIS servers that
// answer "nothing here" but JPNIC, which holds 192.41.192.1, and a run of
// the tool against them. The suite defines ARDELINK_TOOL_PATH, empty when
// the tool is not built.

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/fake_whois_server.h"
#include "support/registry_servers.h"
#include "support/reply_fixture.h"
#include "support/tool_home.h"

namespace ardelink::testing {

constexpr std::string_view kToolPath = ARDELINK_TOOL_PATH;

constexpr std::array<std::string_view, 8> kRegistries = {
    "jpnic", "krnic", "apnic", "arin", "ripe", "lacnic", "radb", "afrinic"};

constexpr std::string_view kJapaneseReplyFile =
    "real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin";
constexpr std::string_view kJapaneseReplyText =
    "real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.txt";

constexpr std::string_view kOrgJapanese =
    "社団法人 日本ネットワークインフォメーションセンター";
constexpr std::string_view kOrgEnglish = "Japan Network Information Center";
constexpr std::string_view kRange = "192.41.192.0 ～ 192.41.192.255";
constexpr std::string_view kCountry = "日本 (JP)";
constexpr std::string_view kJpnicHost = "127.0.0.2";

// The five banner lines that open every JPNIC reply (ASCII, CR LF).
inline std::string JpnicBanner() {
  const std::string reply = ReadTestData(kJapaneseReplyFile);
  return reply.substr(0, reply.find("Network Information"));
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kToolPath.empty()) GTEST_SKIP() << "the tool is not built";
    // Each test's runs keep their answers in a folder of its own, never in
    // the user's: the children inherit these.
    ASSERT_FALSE(home_.path().empty());
    KeepToolCacheIn(home_.path());
    for (std::size_t i = 0; i < kRegistries.size(); ++i) {
      servers_.push_back(
          std::make_unique<FakeWhoisServer>("127.0.0." + std::to_string(i + 2)));
    }
    // Every registry answers "nothing here" at once unless a test says
    // otherwise, so no lookup ever waits for a wait limit.
    nothing_here_.assign(kRegistries.size(), Reply::Send("% No entries found for this query.\r\n"));
    nothing_here_[3] = Reply::Send("No match found for the query.\r\n");
    nothing_here_[6] = Reply::Send(ReadTestData("real/radb/netology-192.168.0.107-no-entries.txt"));
    for (std::size_t i = 1; i < kRegistries.size(); ++i) server(i).AlwaysReply(nothing_here_[i]);
    AnswerJapanese({"192.41.192.1"});
  }

  // Every registry resets the connection on `address` instead of answering:
  // a lookup of it reaches no registry.
  void ResetOn(std::string address) {
    for (std::size_t i = 1; i < kRegistries.size(); ++i) {
      server(i).SetHandler([address, usual = nothing_here_[i]](std::string_view query) {
        return AddressOfQuery(query) == address ? Reply::Reset() : usual;
      });
    }
    const std::string found = ReadTestData(kJapaneseReplyFile);
    jpnic().SetHandler([address, found](std::string_view query) {
      if (query == address) return Reply::Reset();
      if (query == "192.41.192.1") return Reply::Send(found);
      return Reply::Send(JpnicBanner() + "No match!!\r\n");
    });
  }

  FakeWhoisServer& server(std::size_t i) { return *servers_[i]; }
  FakeWhoisServer& jpnic() { return server(0); }

  // One connection to each registry of the chain, none to AFRINIC.
  void ExpectEachTurnConnectedOnce() {
    for (std::size_t i = 0; i < kRegistries.size(); ++i) {
      EXPECT_EQ(server(i).ConnectionCount(), kRegistries[i] == "afrinic" ? 0U : 1U)
          << kRegistries[i];
    }
  }

  // JPNIC answers the real Japanese reply for `answered` and "No match!!"
  // for anything else.
  void AnswerJapanese(std::vector<std::string> answered) {
    jpnic().SetHandler([answered = std::move(answered), found = ReadTestData(kJapaneseReplyFile),
                        no_match = JpnicBanner() + "No match!!\r\n"](std::string_view query) {
      for (const std::string& a : answered) {
        if (query == a) return Reply::Send(found);
      }
      return Reply::Send(no_match);
    });
  }

  // The suites ask about documentation addresses, which the tool would
  // answer itself: --ask-special sends them to the loopback registries.
  std::vector<std::string> ServerArguments() {
    std::vector<std::string> arguments{"--ask-special"};
    for (std::size_t i = 0; i < kRegistries.size(); ++i) {
      arguments.push_back("--server");
      arguments.push_back(std::string(kRegistries[i]) + "=" + server(i).host() + ":" +
                          std::to_string(server(i).port()));
    }
    return arguments;
  }

  ChildResult Run(std::vector<std::string> arguments, ChildRun run = {}) {
    run.arguments = ServerArguments();
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    ChildResult result = RunChild(std::string(kToolPath), run);
    EXPECT_FALSE(result.timed_out);
    return result;
  }

  // As a user runs it: special-purpose addresses are answered, not sent.
  ChildResult RunWithoutAskSpecial(std::vector<std::string> arguments, ChildRun run = {}) {
    run.arguments = ServerArguments();
    run.arguments.erase(run.arguments.begin());
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    ChildResult result = RunChild(std::string(kToolPath), run);
    EXPECT_FALSE(result.timed_out);
    return result;
  }

  std::size_t ConnectionsSeen() {
    std::size_t connections = 0;
    for (const auto& registry : servers_) connections += registry->ConnectionCount();
    return connections;
  }

  TemporaryFolder home_;
  std::vector<std::unique_ptr<FakeWhoisServer>> servers_;
  std::vector<Reply> nothing_here_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::size_t Count(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace ardelink::testing

#endif
