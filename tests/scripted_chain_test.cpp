// The in-process registries of the chain fuzzer: with the socket layer's
// calls replaced, a lookup must go exactly as it goes over loopback sockets
// with the same answers, and a refused connection must read as one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "../fuzz/scripted_chain.h"
#include "ardelink/who.h"
#include "support/registry_servers.h"

namespace ardelink {
namespace {

using fuzzing::ScriptedChain;
using testing::RegistryServers;
using testing::Reply;
using ::testing::HasSubstr;

constexpr char kAddress[] = "192.0.2.1";

// All that two runs must agree on. The default comparison includes the log text and the exchanges,
// so a difference in wording or in a single query fails the test as surely as another answer.
struct Outcome {
  std::string status, server, organization, range, country, logs;
  std::vector<RegistryServers::Exchange> exchanges;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
  *out << o.status << " " << o.server << " " << o.range << " (" << o.exchanges.size()
       << " exchanges)\n"
       << o.logs;
}

// The full log is switched on before the lookup so that it covers the lookup itself. The exchanges
// stay empty: the caller fills them in from the scripted chain or from the servers.
Outcome Look(const Settings& settings) {
  Who who(settings);
  who.AllLog(kTrue);
  Outcome o;
  o.status = who.GetIPInfo(kAddress);
  o.server = who.WhoisServer();
  o.organization = who.Organization();
  o.range = who.IPRange();
  o.country = who.Country();
  o.logs = who.WhoisLogs();
  return o;
}

// Splits a seed at its form feeds into the registries' answers. Empty pieces are kept, so "a\f\fb"
// gives "a", "" and "b", and an empty seed gives one empty answer.
std::vector<std::string> Answers(const std::string& input) {
  std::vector<std::string> answers;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\f', start);
    // For the last piece end is npos; the length is then larger than what is left, and substr
    // stops at the end of the input.
    answers.push_back(input.substr(start, end - start));
    if (end == std::string::npos) return answers;
    start = end + 1;
  }
}

// The chain fuzzer's own seeds: each reaches some turn of the chain.
std::vector<std::filesystem::path> ChainSeeds() {
  std::vector<std::filesystem::path> seeds;
  const auto corpus = std::filesystem::path(ARDELINK_TEST_DATA_DIR) / ".." / ".." / "fuzz" / "corpus";
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().filename().string().starts_with("chain-")) seeds.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting makes runs repeatable.
  std::sort(seeds.begin(), seeds.end());
  return seeds;
}

std::string Read(const std::filesystem::path& path) {
  // Binary mode keeps CR and LF bytes as they are in the seed on all platforms.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ScriptedChain, EverySeedGoesAsItGoesOverLoopbackSockets) {
  const std::vector<std::filesystem::path> seeds = ChainSeeds();
  // A missing or emptied corpus would otherwise let the loop pass without testing anything.
  ASSERT_GE(seeds.size(), 10u);
  for (const auto& seed : seeds) {
    SCOPED_TRACE(seed.filename().string());
    RegistryServers servers;
    const Settings settings = servers.MakeSettings();

    Outcome in_process;
    std::vector<std::vector<Reply>> replies(kRegistryCount);
    bool refused = false;
    {
      // The socket calls are replaced while this object lives. The inner scope ends it before the
      // second lookup, which needs real sockets, so the exchanges and answers are copied out
      // first.
      ScriptedChain chain;
      chain.Script(Answers(Read(seed)));
      in_process = Look(settings);
      for (const ScriptedChain::Exchange& e : chain.exchanges()) {
        refused = refused || e.refused;
        in_process.exchanges.push_back({e.registry, e.query});
        replies[static_cast<std::size_t>(e.registry)].push_back(e.reset ? Reply::Reset()
                                                                        : Reply::Send(std::string(e.answer)));
      }
    }
    ASSERT_FALSE(in_process.exchanges.empty());
    // A loopback server cannot refuse one connection and take the next.
    if (refused) continue;

    for (std::size_t i = 0; i < kRegistryCount; ++i) {
      // Replays what each registry said, in the order it was asked; one asked twice has two
      // replies queued.
      if (!replies[i].empty()) servers.Answer(static_cast<Registry>(i), replies[i]);
    }
    Outcome over_sockets = Look(settings);
    // The whole record can be taken, since the scripted run never reached these servers.
    over_sockets.exchanges = servers.Exchanges();
    EXPECT_EQ(in_process, over_sockets);
  }
}

TEST(ScriptedChain, ARefusedConnectionIsTriedAgainAndLogged) {
  RegistryServers servers;
  ScriptedChain chain;
  // JPNIC holds nothing, KRNIC refuses once and then answers nothing.
  chain.Script({Read(std::filesystem::path(ARDELINK_TEST_DATA_DIR) / ".." / ".." / "fuzz" /
                     "nothing_here" / "jpnic"),
                std::string(ScriptedChain::kRefused)});
  Who who(servers.MakeSettings());
  who.AllLog(kTrue);
  EXPECT_EQ(who.GetIPInfo(kAddress), "NotFound");
  const std::span<const ScriptedChain::Exchange> asked = chain.exchanges();
  // Guards the indexing below: JPNIC, the refused KRNIC connection and its retry.
  ASSERT_GE(asked.size(), 3u);
  EXPECT_EQ(asked[1].registry, Registry::kKrnic);
  EXPECT_TRUE(asked[1].refused);
  EXPECT_EQ(asked[2].registry, Registry::kKrnic);
  EXPECT_EQ(asked[2].query, kAddress);
  EXPECT_THAT(who.WhoisLogs(), HasSubstr("connect:"));
}

}  // namespace
}  // namespace ardelink
