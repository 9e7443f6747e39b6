// Lookups on many threads at once: each object has its own results, and
// the shared trace file gets every line whole; an object moves between
// threads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ardelink/who.h"
#include "platform/codepage.h"
#include "support/fake_whois_server.h"
#include "support/lookup_outcome.h"
#include "support/registry_servers.h"
#include "support/reply_fixture.h"
#include "support/work_dir.h"

namespace ardelink {
namespace {

using testing::ReadTestData;
using testing::RegistryServers;
using testing::Reply;
using testing::WorkDir;

testing::LookupOutcome LookUp(const Settings& settings, const std::string& ip) {
  Who who(settings);
  who.FileLog(kTrue);
  who.LogAppend(kTrue);
  who.AllLog(kTrue);
  return testing::LookUpWith(who, ip);
}

// The trace's lines with every number masked, counted.
std::map<std::string, int> TraceLineCounts(const WorkDir& dir) {
  const std::string bytes = dir.Read("WhoisTrace.txt");
  const std::regex number("[0-9]+");
  std::map<std::string, int> counts;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::string line = detail::EncodeUtf8(detail::DecodeCp932(bytes.substr(start, end - start)));
    if (line.starts_with("************************** Start Time") ||
        line.starts_with("************************** Elapsed Time")) {
      line = std::regex_replace(line, number, "N");
    }
    ++counts[line];
  }
  EXPECT_EQ(start, bytes.size());
  return counts;
}

TEST(WhoThreads, SixteenLookupsAtOnceGiveWhatTheyGiveOneByOne) {
  WorkDir dir;
  RegistryServers servers;
  testing::HoldCapturedAnswers(servers);
  // No exchange here is meant to fail; a long limit keeps a busy machine
  // from making one fail.
  const Settings settings = servers.MakeSettings(std::chrono::milliseconds(2000));
  const auto& kinds = testing::HeldBlocks();
  std::vector<std::string> ips;
  for (int i = 0; i < 16; ++i) ips.push_back(kinds[i % 8] + std::to_string(130 + i));

  std::vector<testing::LookupOutcome> one_by_one;
  for (const auto& ip : ips) one_by_one.push_back(LookUp(settings, ip));
  const std::map<std::string, int> one_by_one_trace = TraceLineCounts(dir);
  std::filesystem::remove(dir.path() / "WhoisTrace.txt");

  std::vector<testing::LookupOutcome> at_once(ips.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < ips.size(); ++i) {
    threads.emplace_back([&, i] { at_once[i] = LookUp(settings, ips[i]); });
  }
  for (auto& t : threads) t.join();

  EXPECT_EQ(at_once, one_by_one);
  EXPECT_EQ(TraceLineCounts(dir), one_by_one_trace);
  // The answers really came from all over the chain.
  EXPECT_EQ(one_by_one[0].server, "127.0.0.2");
  EXPECT_EQ(one_by_one[4].country, "カナダ (CA)");
  EXPECT_EQ(one_by_one[7].status, "NotFound");
}

TEST(WhoThreads, AnObjectMadeOnOneThreadAnswersOnAnother) {
  RegistryServers servers;
  testing::HoldCapturedAnswers(servers);
  const Settings settings = servers.MakeSettings(std::chrono::milliseconds(2000));
  const auto& kinds = testing::HeldBlocks();
  const std::string first = kinds[0] + "130";
  const std::string second = kinds[4] + "131";
  Who alone(settings);
  const testing::LookupOutcome first_alone = testing::LookUpWith(alone, first);
  const testing::LookupOutcome second_alone = testing::LookUpWith(alone, second);

  Who who(settings);
  testing::LookupOutcome first_there;
  std::thread([&] { first_there = testing::LookUpWith(who, first); }).join();
  EXPECT_EQ(first_there, first_alone);
  // Its results stay with it, read from the thread that made it.
  EXPECT_EQ(who.Organization(), first_alone.organization);
  EXPECT_EQ(who.IPRange(), first_alone.range);
  // And back on the thread that made it, then on a third.
  EXPECT_EQ(testing::LookUpWith(who, second), second_alone);
  std::thread([&] { EXPECT_EQ(testing::LookUpWith(who, first), first_alone); }).join();
}

}  // namespace
}  // namespace ardelink
