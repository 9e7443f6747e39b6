// `ardelink serve` end to end, the answer cache: the built tool runs
// as a child process (under the build's sanitizers) against seven
// loopback fake registries, and the test speaks HTTP to it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "ardelink/answer_cache.h"
#include "ardelink/settings.h"
#include "support/serve_fixture.h"

namespace ardelink::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each case starts from a known cache, asks for one address and then for another in the same
// range. The "cached" field is checked against the traffic the fake registries saw, so a record
// cannot claim a cache hit that did not happen.
TEST_F(ServeTest, AnAddressInsideAKeptRangeIsAnsweredFromTheCache) {
  const std::string file = (home_.path() / "own.sqlite").string();
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    bool kept_by_the_tool;  // the tool looked kFound up before the server started
    bool first_cached;
    bool second_cached;
  };
  // The --refresh row shows the difference between passing over a kept answer and not keeping any:
  // the first lookup goes to the registries although the tool's answer is there, and the second is
  // served from what the first stored. With --max-age 0s or --no-cache both lookups go out.
  const std::vector<Case> cases = {
      {"default file", {}, false, false, true},
      {"--cache", {"--cache", file}, false, false, true},
      {"the tool's answer", {"--cache", file}, true, true, true},
      {"--refresh", {"--cache", file, "--refresh"}, true, false, true},
      {"--max-age 0s", {"--cache", file, "--max-age", "0s"}, true, false, false},
      {"--no-cache", {"--no-cache"}, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both places are emptied, because a range kept by an earlier case would make a later first
    // lookup come from the cache. Removing a path that does not exist is no error here.
    std::filesystem::remove_all(home_.path() / "xdg");
    std::filesystem::remove(file);
    if (c.kept_by_the_tool) {
      // The tool writes to the same file with the same registry addresses as the server. It runs
      // before the queries are counted, so its own traffic does not enter the comparison below.
      ChildRun run;
      run.arguments = ServerArguments({"--cache", file, std::string(kFound)});
      ASSERT_EQ(RunChild(std::string(kToolPath), run).exit_status, 0);
    }
    auto serve = StartCaching(c.flags);
    std::size_t before = QueriesSeen();
    const auto first = LookupRecord(*serve, kFound);
    ASSERT_TRUE(first.is_object());
    EXPECT_EQ(first["cached"], c.first_cached);
    // The field and the traffic must agree: new queries were seen exactly when the record says it
    // was not cached.
    EXPECT_EQ(QueriesSeen() > before, !c.first_cached);
    // Another address of the same /24, which JPNIC would not know.
    before = QueriesSeen();
    // This request asks for English and logs, which the first did not. A hit therefore shows that
    // the kept answer holds both languages and the logs, not just the record as it was first given
    // out.
    const auto second = LookupRecord(*serve, "192.41.192.200", "&english=1&logs=1");
    ASSERT_TRUE(second.is_object());
    EXPECT_EQ(second["cached"], c.second_cached);
    EXPECT_EQ(QueriesSeen() > before, !c.second_cached);
    if (c.second_cached) {
      EXPECT_EQ(second["status"], "OK");
      // The record carries the address that was asked for, not the one the answer was stored
      // under.
      EXPECT_EQ(second["address"], "192.41.192.200");
      EXPECT_EQ(second["organization"], "Japan Network Information Center");
      EXPECT_EQ(second["range_start"], "192.41.192.0");
      // The time is that of the registry's answer, so a hit repeats the first record's time.
      EXPECT_EQ(second["answered_at"], first["answered_at"]);
      EXPECT_THAT(second["whois_logs"].get<std::string>(), HasSubstr("JPNICNET"));
    }
  }
}

// No parser here reads an IPv6 range yet: the answer is kept beforehand, as
// a lookup of the server's registries would have kept it.
TEST_F(ServeTest, AKeptIpv6RangeAnswersTheApiAndThePageFields) {
  const std::string file = (home_.path() / "own.sqlite").string();
  // The settings name the same fakes the server is started with, since the key stored with the
  // answer is computed from them.
  Settings settings;
  for (std::size_t i = 0; i < kRegistries.size(); ++i) {
    RegistryServer& kept = settings.server(*RegistryFromName(kRegistries[i]));
    kept.host = server(i).host();
    kept.port = server(i).port();
  }
  CachedAnswer answer;
  answer.address = "2001:db8::1";
  answer.status = "OK";
  answer.range_start = "2001:db8::";
  answer.range_end = "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff";
  answer.organization_jp = answer.organization_en = "Documentation";
  answer.country_code = "JP";
  answer.country = "日本 (JP)";
  answer.whois_server = server(2).host();
  // The carriage return at the end is deliberate: the records below must give the address without
  // it.
  answer.abuse_email = "abuse@example.net\r";
  answer.origin_as = "AS64496";
  answer.answered_at = AnswerCache::Now();
  answer.servers = AnswerCache::ServersKey(settings);
  // The temporary cache is destroyed at the end of the statement, before the server opens the
  // file.
  AnswerCache(file).Store(answer);

  auto serve = StartCaching({"--cache", file});
  const std::size_t before = QueriesSeen();
  // The address is written in another form than the stored range, with capitals. It is found by
  // value, while the record repeats the text as it was asked.
  const auto one = LookupRecord(*serve, "2001:DB8:0:1::7");
  ASSERT_TRUE(one.is_object());
  EXPECT_EQ(one["address"], "2001:DB8:0:1::7");
  EXPECT_EQ(one["status"], "OK");
  EXPECT_EQ(one["cached"], true);
  EXPECT_EQ(one["ip_range"], "2001:db8:: \uFF5E 2001:db8:ffff:ffff:ffff:ffff:ffff:ffff");
  // The prefix is derived from the two ends: they share the first 32 bits, and the rest is all
  // zeros in one and all ones in the other, which makes /32.
  EXPECT_EQ(one["prefix"], "2001:db8::/32");
  EXPECT_EQ(one["family"], 6);
  EXPECT_EQ(one["abuse_email"], "abuse@example.net");
  EXPECT_EQ(one["origin_as"], "AS64496");
  EXPECT_EQ(one["as_name"], "");
  EXPECT_EQ(QueriesSeen(), before);

  auto client = serve->Client();
  // One address inside the kept range, one IPv4-mapped address that counts as IPv4 and misses the
  // range, and one with a zone, which is refused as invalid and has no family.
  const auto batch = client.Post("/api/v1/lookups",
                                 nlohmann::json({"2001:db8:ffff::1", "::ffff:10.9.8.7", "fe80::1%1"})
                                     .dump(),
                                 "application/json");
  ASSERT_TRUE(batch);
  std::vector<nlohmann::json> records;
  std::istringstream in(batch->body);
  for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(records.size(), 3U);
  EXPECT_EQ(records[0]["prefix"], "2001:db8::/32");
  EXPECT_EQ(records[0]["cached"], true);
  EXPECT_EQ(records[0]["abuse_email"], "abuse@example.net");
  EXPECT_EQ(records[1]["family"], 4);
  EXPECT_EQ(records[1]["status"], "NotFound");
  EXPECT_TRUE(records[2]["family"].is_null());
  EXPECT_EQ(records[2]["status"], "Invalid Address");
  // The mapped address went out as IPv4.
  EXPECT_EQ(server(0).Queries().back(), "10.9.8.7");
}

TEST_F(ServeTest, ADamagedCacheIsToldOnceAndTheServerGoesOnWithoutIt) {
  const auto file = home_.path() / "damaged.sqlite";
  // 8192 bytes of x make a file that exists and can be opened but lacks the header of an SQLite
  // database.
  std::ofstream(file) << std::string(8192, 'x');
  auto serve = StartCaching({"--cache", file.string()});
  // The same address is asked twice: the second lookup would be cached if anything had been kept.
  for (int i = 0; i < 2; ++i) {
    const auto record = LookupRecord(*serve, kFound);
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["status"], "OK");
    EXPECT_EQ(record["cached"], false);
  }
  EXPECT_EQ(server(0).Queries().size(), 2U);
  EXPECT_EQ(serve->Stop(), 0);
  const std::string errors = serve->StandardError();
  const std::string warning = "ardelink serve: warning: no answer cache in this run: ";
  EXPECT_THAT(errors, HasSubstr(warning));
  // The first and the last occurrence are the same, so the warning stands there once. The check
  // before it is needed, because two failed searches would also compare equal.
  EXPECT_EQ(errors.find(warning), errors.rfind(warning));
}

}  // namespace
}  // namespace ardelink::testing
