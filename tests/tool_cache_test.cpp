// The tool's answer cache, polite batches and addresses from logs, end to
// end: the built binary runs as a child process against loopback fake
// registries, each test with a cache file in a folder of its own.

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ardelink/answer_cache.h"
#include "support/child_process.h"
#include "support/concurrency_gauge.h"
#include "support/network_registries.h"
#include "support/registry_servers.h"
#include "support/test_data.h"
#include "support/tool_home.h"

namespace ardelink::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Json = nlohmann::ordered_json;

// The tool runs as a child process against loopback registries that record what they are asked, so
// a test can tell a cached answer from a fresh one by the count of exchanges as well as by the
// printed records. Usually one run fills the cache file, the count is noted, and a second run
// reads the file. Both need the same servers, because answers are filed under the servers they
// came from. ToolCacheTest supplies the folder and the ways to run; the fixtures built on it add
// registries with fixed replies, unusable cache files or gauges of concurrent queries.
constexpr std::string_view kToolPath = ARDELINK_TOOL_PATH;

// The last item gets its LF too, and an empty list gives an empty text.
std::string Lines(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += item + "\n";
  return text;
}

// Expects one JSON value on each line. A line that does not parse, an empty one included, throws
// and so fails the test.
std::vector<Json> JsonRecords(const std::string& output) {
  std::vector<Json> records;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) records.push_back(Json::parse(line));
  return records;
}

// The records without the two fields that tell where and when they came from.
std::vector<Json> WithoutCacheFields(std::vector<Json> records) {
  for (Json& record : records) {
    // The vector was passed by value, so the caller's records keep both fields. Erasing a key that
    // is absent does nothing.
    record.erase("cached");
    record.erase("answered_at");
  }
  return records;
}

// The key has to be there: operator[] on a const Json cannot add a missing one.
std::size_t CachedCount(const std::vector<Json>& records) {
  return static_cast<std::size_t>(std::count_if(
      records.begin(), records.end(), [](const Json& r) { return r["cached"] == true; }));
}

// Read in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ToolCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from this SetUp only. A derived SetUp that calls it goes on afterwards
    // unless it asks IsSkipped.
    if (kToolPath.empty()) GTEST_SKIP() << "the tool is not built";
    // Whatever a run does by default lands in this test's folder.
    ASSERT_FALSE(folder_.path().empty());
    KeepToolCacheIn(folder_.path());
  }

  std::string CacheFile() const { return (folder_.path() / "answers.sqlite").string(); }

  // Replaces whatever run.arguments held: the servers' options come first, then those of the test.
  // The other members of run, such as standard input, size limit and working directory, stay as
  // the caller set them.
  ChildResult Run(const Settings& settings, const std::vector<std::string>& arguments,
                  ChildRun run = {}) {
    run.arguments = ToolServerArguments(settings);
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    // A limit still at the default of ChildRun counts as not set and becomes 120 seconds; another
    // value is left alone.
    if (run.time_limit == ChildRun{}.time_limit) run.time_limit = std::chrono::seconds(120);
    ChildResult result = RunChild(std::string(kToolPath), run);
    EXPECT_FALSE(result.timed_out);
    return result;
  }

  // The log on standard input, with the cache file and the options given.
  ChildResult RunLog(const Settings& settings, const std::vector<std::string>& log,
                     std::vector<std::string> arguments) {
    ChildRun run;
    run.standard_input = Lines(log);
    // The records are read back with JsonRecords, so the format is fixed here and callers give
    // only the options they vary.
    arguments.insert(arguments.end(), {"-f", "json"});
    return Run(settings, arguments, run);
  }

  TemporaryFolder folder_;
};

TEST_F(ToolCacheTest, ASecondRunAsksNothingAndGivesTheSameRecords) {
  NetworkRegistries registries(16, std::chrono::milliseconds(0));
  const Settings settings = registries.MakeSettings();
  const std::vector<std::string> log = registries.ZipfLog(200, 11);

  // The run without a cache gives the records that both cached runs are compared with further
  // down.
  const ChildResult plain = RunLog(settings, log, {"--no-cache", "-j", "8"});
  ASSERT_EQ(plain.exit_status, 0) << plain.standard_error;
  const std::vector<Json> uncached = JsonRecords(plain.standard_output);
  std::size_t before = registries.Exchanges();
  // Measures what it costs to ask for one address of each network, as the upper bound for the
  // first cached run.
  ASSERT_EQ(RunLog(settings, registries.OneAddressEach(), {"--no-cache"}).exit_status, 0);
  const std::size_t one_each = registries.Exchanges() - before;

  before = registries.Exchanges();
  const ChildResult first = RunLog(settings, log, {"--cache", CacheFile(), "-j", "8"});
  ASSERT_EQ(first.exit_status, 0) << first.standard_error;
  EXPECT_EQ(first.standard_error, "");
  const std::size_t first_queries = registries.Exchanges() - before;
  // Eight jobs meet addresses of the same network at the same time, yet a network may not be asked
  // twice. The bound is not an equality because the log need not name every network.
  EXPECT_LE(first_queries, one_each);
  EXPECT_GT(first_queries, 0U);

  before = registries.Exchanges();
  const ChildResult second = RunLog(settings, log, {"--cache", CacheFile(), "-j", "8"});
  ASSERT_EQ(second.exit_status, 0) << second.standard_error;
  // Not a single exchange was added by the second run.
  EXPECT_EQ(registries.Exchanges(), before);

  const std::vector<Json> first_records = JsonRecords(first.standard_output);
  const std::vector<Json> second_records = JsonRecords(second.standard_output);
  ASSERT_EQ(second_records.size(), log.size());
  EXPECT_EQ(CachedCount(second_records), log.size());
  // The first run asked once per network; the rest came from the cache or
  // from an earlier record of the run.
  EXPECT_GT(CachedCount(first_records), 0U);
  // The vectors are compared in order, so this also shows that eight jobs do not change the order
  // of the output.
  EXPECT_EQ(WithoutCacheFields(first_records), WithoutCacheFields(uncached));
  EXPECT_EQ(WithoutCacheFields(second_records), WithoutCacheFields(uncached));
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(second_records[i]["address"], log[i]);
    EXPECT_EQ(uncached[i]["cached"], false);
  }
}

TEST_F(ToolCacheTest, TwoRunsAtOnceOnOneFileBothKeepEveryAnswer) {
  NetworkRegistries registries(24, std::chrono::milliseconds(5));
  const Settings settings = registries.MakeSettings();
  const std::vector<std::string> one = registries.ZipfLog(120, 1);
  const std::vector<std::string> other = registries.ZipfLog(120, 2);

  // Each thread writes its own element and both are joined before the results are read, so no lock
  // is needed.
  ChildResult results[2];
  {
    std::thread a([&] { results[0] = RunLog(settings, one, {"--cache", CacheFile(), "-j", "4"}); });
    std::thread b(
        [&] { results[1] = RunLog(settings, other, {"--cache", CacheFile(), "-j", "4"}); });
    a.join();
    b.join();
  }
  for (const ChildResult& result : results) {
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    // A run that could not use the shared file would have gone on without a cache and said so
    // here, still with exit status 0.
    EXPECT_EQ(result.standard_error, "");
  }

  std::vector<std::string> both = one;
  both.insert(both.end(), other.begin(), other.end());
  const std::size_t before = registries.Exchanges();
  // A third run over both logs, 240 addresses, finds everything in the file only if neither run
  // lost or overwrote what the other stored.
  const ChildResult again = RunLog(settings, both, {"--cache", CacheFile(), "-j", "4"});
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_EQ(registries.Exchanges(), before);
  EXPECT_EQ(CachedCount(JsonRecords(again.standard_output)), both.size());
}

class PerServerTest : public ToolCacheTest {
 protected:
  // The highest number of queries any registry handled at once in a run of
  // 32 addresses on 32 jobs, and that of JPNIC, which every lookup asks
  // first.
  std::pair<int, int> HighestAtOnce(const std::string& per_server) {
    // New servers and gauges for each call, so that the highest count of one bound does not carry
    // over to the next.
    RegistryServers servers;
    // The handlers keep raw pointers to the gauges. Held by unique_ptr, a gauge stays at its
    // address when the vector grows.
    std::vector<std::unique_ptr<ConcurrencyGauge>> gauges;
    for (std::size_t i = 0; i < kRegistryCount; ++i) {
      const auto registry = static_cast<Registry>(i);
      // A query is held until a fifth is open, or 50 ms.
      gauges.push_back(std::make_unique<ConcurrencyGauge>(5, std::chrono::milliseconds(50)));
      // The registries all reply that they hold nothing, so a lookup is not ended early by a match
      // and goes on to the others.
      servers[registry].SetHandler(
          [gauge = gauges.back().get(), reply = NothingHere(registry)](std::string_view) {
            return gauge->Handle(reply);
          });
    }
    std::vector<std::string> arguments = {"--no-cache", "-j", "32", "--per-server", per_server};
    for (int k = 0; k < 32; ++k) arguments.push_back("10." + std::to_string(k) + ".0.1");
    const ChildResult result =
        Run(servers.MakeSettings(std::chrono::milliseconds(5000)), arguments);
    // 1 because no registry holds any of the addresses.
    EXPECT_EQ(result.exit_status, 1) << result.standard_error;
    int highest = 0;
    for (const auto& gauge : gauges) highest = std::max(highest, gauge->highest());
    return {highest, gauges[0]->highest()};
  }
};

TEST_F(PerServerTest, LookupsWaitingForAPlaceUseNoCpu) {
  // With one place per server the gauge never sees the second query it waits for, so each query
  // takes the full 300 ms and the others queue up inside the tool.
  RegistryServers servers;
  // JPNIC holds every query 300 ms, one at a time: seven lookups wait.
  ConcurrencyGauge gauge(2, std::chrono::milliseconds(300));
  servers[Registry::kJpnic].SetHandler(
      [&gauge, reply = NothingHere(Registry::kJpnic)](std::string_view) {
        return gauge.Handle(reply);
      });
  std::vector<std::string> arguments = {"--no-cache", "-j", "8", "--per-server", "1"};
  for (int k = 0; k < 8; ++k) arguments.push_back("10." + std::to_string(k) + ".0.1");
  const auto start = std::chrono::steady_clock::now();
  // The last lookup waits for seven others, about 2100 ms, before its turn. The 10 seconds given
  // here leave ample room, so that waiting is not mistaken for a server that does not answer.
  const ChildResult result = Run(servers.MakeSettings(std::chrono::milliseconds(10000)), arguments);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.exit_status, 1) << result.standard_error;
  EXPECT_EQ(gauge.highest(), 1);
  // Eight holds of 300 ms one after the other make at least 2400 ms. A shorter run would mean that
  // some of them overlapped.
  EXPECT_GE(took, std::chrono::milliseconds(8 * 300));
  // Spinning waits would cost seconds of CPU here.
  EXPECT_LT(result.cpu_ms, 1000) << result.cpu_ms;
  // Writes the measured value to the test report, so that it can be seen when the test passes too.
  RecordProperty("cpu_ms", std::to_string(result.cpu_ms));
}

TEST_F(PerServerTest, NoServerSeesMoreThanPerServerQueriesAtOnce) {
  EXPECT_LE(HighestAtOnce("4").first, 4);
  // The gauge can see more: with a loose bound the 32 jobs overlap.
  EXPECT_GT(HighestAtOnce("32").second, 4);
}

// What a registry answers for 20.0.0.0/24, as APNIC does.
const std::string kApnicAnswer =
    "% [whois.apnic.net]\n%\n\ninetnum:      20.0.0.0 - 20.0.0.255\nnetname:      NET-0\n"
    "descr:        Network Zero\ncountry:      JP\n";

class KeptStatusTest : public ToolCacheTest {
 protected:
  void SetUp() override {
    ToolCacheTest::SetUp();
    // The skip in the base SetUp returned only from that method, so this one has to stop by
    // itself.
    if (IsSkipped()) return;
    servers_.Hold(Registry::kApnic, "20.0.0.", Reply::Send(kApnicAnswer));
    for (const Registry registry : kAskedInTurn) {
      // A reset leaves open whether the registry holds the address, which makes the status
      // Unreachable and not NotFound.
      servers_.Hold(registry, "192.0.2.66", Reply::Reset());
    }
  }

  std::vector<Json> Records(const std::vector<std::string>& arguments) {
    // The file and the servers are the same in each call, so one call can find what an earlier one
    // kept. The exit status is not checked here, because some of the addresses are meant to fail.
    std::vector<std::string> all = {"--cache", CacheFile(), "-f", "json"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return JsonRecords(Run(servers_.MakeSettings(), all).standard_output);
  }

  RegistryServers servers_;
};

TEST_F(KeptStatusTest, AnswersAndNotFoundAreKeptInvalidAndUnreachableAreNot) {
  // One address for each status, in the order checked below. The last has only three parts and is
  // no IPv4 address.
  const std::vector<std::string> addresses = {"20.0.0.5", "10.9.9.9", "192.0.2.66", "1.2.3"};
  const std::vector<Json> first = Records(addresses);
  ASSERT_EQ(first.size(), 4U);
  EXPECT_EQ(first[0]["status"], "OK");
  EXPECT_EQ(first[1]["status"], "NotFound");
  EXPECT_EQ(first[2]["status"], "Unreachable");
  EXPECT_EQ(first[3]["status"], "Invalid Address");

  const std::size_t before = servers_.Exchanges().size();
  const std::vector<Json> second = Records(addresses);
  ASSERT_EQ(second.size(), 4U);
  EXPECT_EQ(second[0]["cached"], true);
  EXPECT_EQ(second[1]["cached"], true);
  EXPECT_EQ(second[1]["status"], "NotFound");
  // Only the first two records are compared, as only they came from the cache.
  EXPECT_EQ(WithoutCacheFields({second[0], second[1]}), WithoutCacheFields({first[0], first[1]}));
  // A registry that could not be asked may hold it: asked again.
  EXPECT_EQ(second[2]["cached"], false);
  EXPECT_EQ(second[3]["cached"], false);
  std::set<std::string> asked;
  const auto exchanges = servers_.Exchanges();
  for (std::size_t i = before; i < exchanges.size(); ++i) {
    asked.insert(exchanges[i].query);
  }
  // A set, because several registries get the same query. RIPE's form of it is listed separately.
  // That 1.2.3 is absent shows that an invalid address is not sent to anyone, and the absence of
  // the first two that they were not asked again.
  EXPECT_EQ(asked, (std::set<std::string>{"192.0.2.66", ChainQuery(Registry::kRipe, "192.0.2.66")}));

  // Another address of the kept range, answered from it.
  const std::vector<Json> inside = Records({"20.0.0.200"});
  ASSERT_EQ(inside.size(), 1U);
  EXPECT_EQ(inside[0]["cached"], true);
  EXPECT_EQ(inside[0]["address"], "20.0.0.200");
  EXPECT_EQ(inside[0]["ip_range"], "20.0.0.0 ～ 20.0.0.255");
  EXPECT_EQ(inside[0]["range_start"], "20.0.0.0");
  EXPECT_EQ(inside[0]["range_end"], "20.0.0.255");
  EXPECT_EQ(inside[0]["country_code"], "JP");
  EXPECT_EQ(inside[0]["organization_en"], "Network Zero");
  // The time is that of the registry's answer and does not move when the answer is read, so its
  // age counts from there.
  EXPECT_EQ(inside[0]["answered_at"], first[0]["answered_at"]);
}

TEST_F(KeptStatusTest, ACachedRecordPrintsTheOriginalTranscript) {
  // The first run does not print the transcript; it is kept all the same.
  const std::vector<Json> first = Records({"20.0.0.5"});
  ASSERT_EQ(first.size(), 1U);
  EXPECT_FALSE(first[0].contains("whois_logs"));
  // --no-cache makes this a fresh lookup of the same address, a transcript to hold the kept one
  // against.
  const std::vector<Json> fresh = JsonRecords(
      Run(servers_.MakeSettings(), {"--no-cache", "-l", "-f", "json", "20.0.0.5"}).standard_output);
  const std::vector<Json> cached = Records({"-l", "20.0.0.9"});
  ASSERT_EQ(fresh.size(), 1U);
  ASSERT_EQ(cached.size(), 1U);
  EXPECT_EQ(cached[0]["cached"], true);
  EXPECT_THAT(std::string(cached[0]["whois_logs"]), HasSubstr("Network Zero"));
  EXPECT_EQ(cached[0]["whois_logs"], fresh[0]["whois_logs"]);
  // The ninth item from the end, so eight fields follow the transcript. A field added after it
  // changes this number.
  EXPECT_EQ(std::prev(cached[0].end(), 9).key(), "whois_logs");
  EXPECT_EQ(cached[0]["transport"], "whois");
}

TEST_F(KeptStatusTest, RefreshAndAZeroMaxAgeAskAgain) {
  // Fills the cache first, so that the options below have a kept answer to pass over.
  ASSERT_EQ(Records({"20.0.0.5"}).size(), 1U);
  struct Case {
    std::vector<std::string> options;
    std::size_t lookups;  // of two addresses of the range, three exchanges each
  };
  // --refresh reuses what the run itself asked; a zero age reuses nothing.
  for (const Case& c : {Case{{"--refresh"}, 1}, Case{{"--max-age", "0s"}, 2}}) {
    const std::size_t before = servers_.Exchanges().size();
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"20.0.0.5", "20.0.0.6"});
    const std::vector<Json> records = Records(arguments);
    ASSERT_EQ(records.size(), 2U);
    // Only the first record is checked, since under --refresh the second may come from the first.
    EXPECT_EQ(records[0]["cached"], false) << c.options[0];
    // With --refresh the two addresses cost one lookup, 3 exchanges; with a zero age they cost
    // two, 6 exchanges.
    EXPECT_EQ(servers_.Exchanges().size() - before, 3 * c.lookups) << c.options[0];
  }
  const std::vector<Json> later = Records({"20.0.0.7"});
  ASSERT_EQ(later.size(), 1U);
  // Both options pass over what was kept but still store what they ask, so a plain run afterwards
  // finds an answer.
  EXPECT_EQ(later[0]["cached"], true);
}

TEST_F(KeptStatusTest, TsvAndTextShowWhereTheAnswerCameFrom) {
  ASSERT_EQ(Records({"20.0.0.5"}).size(), 1U);
  const ChildResult tsv =
      Run(servers_.MakeSettings(), {"--cache", CacheFile(), "-f", "tsv", "20.0.0.5"});
  std::istringstream rows(tsv.standard_output);
  std::string header, row;
  std::getline(rows, header);
  std::getline(rows, row);
  EXPECT_EQ(header,
            "address\tstatus\torganization\tip_range\tcountry\twhois_server\tcached\tanswered_at\t"
            "range_start\trange_end\tcountry_code\torganization_en\tprefix\tfamily\tskipped\t"
            "abuse_email\torigin_as\tas_name\ttransport");
  // The time differs from run to run, so only the first two digits of the year after the cached
  // column are checked.
  EXPECT_THAT(row, HasSubstr("\ttrue\t20"));
  // After the family 4 come four empty columns, skipped, abuse_email, origin_as and as_name, hence
  // five tabs before whois.
  EXPECT_THAT(row,
              ::testing::EndsWith(
                       "\t20.0.0.0\t20.0.0.255\tJP\tNetwork Zero\t20.0.0.0/24\t4\t\t\t\t\twhois"));
  const ChildResult text = Run(servers_.MakeSettings(), {"--cache", CacheFile(), "20.0.0.5"});
  EXPECT_THAT(text.standard_output, HasSubstr("\nCached:        yes\nAnswered at:   20"));
}

TEST_F(KeptStatusTest, AReplyClaimingEveryAddressIsShownButNotKept) {
  servers_.Hold(Registry::kApnic, "30.0.0.",
                Reply::Send("% [whois.apnic.net]\n%\n\ninetnum:      1.0.0.0 - 255.255.255.255\n"
                            "netname:      ALL\n"
                            "descr:        Everything\ncountry:      JP\n"));
  // Two addresses in separate runs: had the range of the first been kept, it would cover the
  // second, which would then show as cached.
  for (const char* address : {"30.0.0.5", "30.0.0.6"}) {
    const std::vector<Json> records = Records({address});
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0]["status"], "OK");
    EXPECT_EQ(records[0]["ip_range"], "1.0.0.0 ～ 255.255.255.255");
    EXPECT_EQ(records[0]["cached"], false) << address;
  }
  // What a registry may hold is kept as before.
  ASSERT_EQ(Records({"20.0.0.5"}).size(), 1U);
  // The wide range was not stored, and refusing it did not turn off keeping for the runs that
  // follow.
  EXPECT_EQ(Records({"20.0.0.6"})[0]["cached"], true);
}

TEST_F(KeptStatusTest, RefreshWithoutAnAddressDropsWhatTheServersKeep) {
  ASSERT_EQ(Records({"20.0.0.5", "10.9.9.9"}).size(), 2U);
  ASSERT_EQ(Records({"20.0.0.6"})[0]["cached"], true);
  // Without an address there is nothing to look up, and the run only empties the cache for these
  // servers. It reports on standard error and leaves standard output empty.
  const ChildResult dropped = Run(servers_.MakeSettings(), {"--cache", CacheFile(), "--refresh"});
  EXPECT_EQ(dropped.exit_status, 0);
  EXPECT_EQ(dropped.standard_output, "");
  EXPECT_EQ(dropped.standard_error,
            "ardelink: --refresh: dropped the 2 answers kept for these servers\n");
  const std::vector<Json> again = Records({"20.0.0.6", "10.9.9.9"});
  ASSERT_EQ(again.size(), 2U);
  EXPECT_EQ(again[0]["cached"], false);
  EXPECT_EQ(again[1]["cached"], false);
}

// Under a file size limit, a write past it fails with EFBIG instead of
// ending the run on SIGXFSZ: each file's usual problem is told.
TEST_F(KeptStatusTest, AFileSizeLimitIsAWriteErrorNotTheEndOfTheRun) {
  const std::string output = (folder_.path() / "out.txt").string();
  { std::ofstream touch(output); }
  // In the first two cases the file that fails is a side product, so the lookup still succeeds
  // with 0. In the third the result itself is lost, and the status is 74, EX_IOERR of sysexits.h.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    bool output_to_file;
    int exit_status;
    const char* told;
  } kCases[] = {
      {"cache", {"--cache", CacheFile(), "20.0.0.5"}, false, 0,
       "ardelink: warning: no answer cache in this run: cache file "},
      {"trace", {"--no-cache", "-t", "20.0.0.5"}, false, 0,
       "ardelink: warning: no trace written: "},
      {"standard output", {"--no-cache", "20.0.0.5"}, true, 74,
       "ardelink: cannot write standard output: File too large\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ChildRun run;
    // 100 bytes are too few for a SQLite database, whose smallest page is 512 bytes, and for the
    // trace or the record. The limit holds for files and not for pipes, so the first two cases can
    // still print in full.
    run.file_size_limit = 100;
    // The trace is written to the current directory, so this puts it in the test's folder.
    run.working_directory = folder_.path().string();
    if (c.output_to_file) run.standard_output_file = output;
    const ChildResult result = Run(servers_.MakeSettings(), c.arguments, run);
    // The default action of SIGXFSZ would have ended the child with a signal number here.
    EXPECT_EQ(result.signal_number, 0);
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_THAT(result.standard_error, StartsWith(c.told));
    // The problem is told once, even if more than one write fails.
    EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 1)
        << result.standard_error;
    if (!c.output_to_file) {
      EXPECT_THAT(result.standard_output, HasSubstr("Network Zero"));
    }
  }
  // What fitted under the limit was written before the failure, so the start of the trace is
  // there.
  EXPECT_THAT(ReadBytes(folder_.path() / "WhoisTrace.txt"), HasSubstr("Whois Request Start"));
}

// A file that cannot serve is told in one line and the run goes on
// without a cache, leaving the file as it was.
struct BadFile {
  const char* name;
  // A plain function pointer, so the lambdas below cannot capture. It returns void, which lets
  // them use ASSERT.
  void (*make)(const std::filesystem::path& path);
  const char* problem;  // what the warning says
};

// GoogleTest finds this by the argument's type and prints the name in place of the raw bytes of
// the struct.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class BadCacheFileTest : public KeptStatusTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadCacheFileTest, IsToldOnceAndTheRunGoesOn) {
  const std::filesystem::path path = CacheFile();
  GetParam().make(path);
  // A folder has no bytes to compare and gives an empty string. is_regular_file and the reading
  // both follow a symbolic link, so in that case the bytes are those of the file it points to.
  const std::string bytes = std::filesystem::is_regular_file(path) ? ReadBytes(path) : "";
  // The second run shows that the first neither repaired nor replaced the file: the same warning
  // has to come again.
  for (int run = 0; run < 2; ++run) {
    const ChildResult result = Run(servers_.MakeSettings(),
                                   {"--cache", path.string(), "-f", "json", "-j", "2", "20.0.0.5",
                                    "20.0.0.6"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_THAT(result.standard_error, StartsWith("ardelink: warning: no answer cache in this run: "));
    EXPECT_THAT(result.standard_error, HasSubstr(GetParam().problem));
    // Two jobs share the run, but the warning belongs to the run and not to each lookup.
    EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 1);
    const std::vector<Json> records = JsonRecords(result.standard_output);
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[1]["status"], "OK");
    // Both addresses lie in one range; without a cache the second is still asked afresh.
    EXPECT_EQ(records[1]["cached"], false);
  }
  if (!bytes.empty()) {
    EXPECT_EQ(ReadBytes(path), bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadCacheFileTest,
    ::testing::Values(
        BadFile{"Damaged",
                [](const std::filesystem::path& path) {
                  // A SQLite file starts with a fixed text, which 8192 copies of one letter cannot
                  // match.
                  std::ofstream(path, std::ios::binary) << std::string(8192, '\x5a');
                },
                "damaged"},
        BadFile{"Foreign",
                [](const std::filesystem::path& path) {
                  // A sound database, but with a table that is not the cache's and no
                  // application_id set. It has to be left alone and not be given the cache's
                  // tables.
                  sqlite3* db = nullptr;
                  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
                  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE photos(name TEXT)", nullptr, nullptr,
                                         nullptr),
                            SQLITE_OK);
                  sqlite3_close(db);
                },
                "another program"},
        BadFile{"Older",
                [](const std::filesystem::path& path) {
                  sqlite3* db = nullptr;
                  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
                  // Unlike the case before, the file carries this application_id, along with a
                  // table of another layout. It is therefore told as one of an older ardelink and
                  // not of another program.
                  ASSERT_EQ(sqlite3_exec(db,
                                         "PRAGMA application_id = 1098015820;"
                                         "CREATE TABLE ranges(first INTEGER)",
                                         nullptr, nullptr, nullptr),
                            SQLITE_OK);
                  sqlite3_close(db);
                },
                "older ardelink"},
        BadFile{"Folder",
                [](const std::filesystem::path& path) { std::filesystem::create_directory(path); },
                "answers.sqlite"},
        BadFile{"Trigger",
                [](const std::filesystem::path& path) {
                  { AnswerCache made(path.string()); }
                  // AnswerCache has made its tables and gone out of scope by now. The trigger
                  // needs the table exact to exist, and the file has to be right in everything but
                  // the trigger.
                  sqlite3* db = nullptr;
                  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
                  // Every store would run it for ever.
                  ASSERT_EQ(sqlite3_exec(db,
                                         "CREATE TRIGGER again AFTER INSERT ON exact BEGIN "
                                         "INSERT OR REPLACE INTO exact SELECT * FROM exact; END;",
                                         nullptr, nullptr, nullptr),
                            SQLITE_OK);
                  sqlite3_close(db);
                },
                "holds other tables, indexes, triggers or views"},
        BadFile{"LinkToAFileOfTheUsers",
                [](const std::filesystem::path& path) {
                  { std::ofstream(path.string() + ".notes") << "mine\n"; }
                  // The link has the name of the cache file and points to a file with other
                  // content. The comparison of bytes in the test reads through the link, so a
                  // write to the target would show.
                  std::filesystem::create_symlink(path.string() + ".notes", path);
                },
                "a symbolic link, which is not followed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeptStatusTest, TheDefaultFileIsUnderTheCacheHome) {
  const Settings settings = servers_.MakeSettings();
  ASSERT_EQ(Run(settings, {"20.0.0.5"}).exit_status, 0);
  // KeepToolCacheIn had set XDG_CACHE_HOME to the xdg folder, and the file follows it.
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_.path() / "xdg/ardelink/answers.sqlite"));
  ::unsetenv("XDG_CACHE_HOME");
  // The child inherits this environment. With the variable unset, the default falls back to .cache
  // under the home directory, so the same command makes a second file.
  ASSERT_EQ(Run(settings, {"20.0.0.5"}).exit_status, 0);
  EXPECT_TRUE(
      std::filesystem::is_regular_file(folder_.path() / "home/.cache/ardelink/answers.sqlite"));
}

// RIPE answers 62.239.237.0 - 62.239.237.255 for every query.
class OneRangeTest : public ToolCacheTest {
 protected:
  void SetUp() override {
    ToolCacheTest::SetUp();
    servers_.Answer(Registry::kRipe,
                    Reply::Send(ReadTestData("real/ripe/ipwhois-62.239.237.1-bt-inetnum-route.txt")));
  }

  // Takes the settings as an argument, unlike the method of the same name in KeptStatusTest, so
  // that a test can use one cache file with different servers.
  std::vector<Json> Records(const Settings& settings, const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"--cache", CacheFile(), "-f", "json"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return JsonRecords(Run(settings, all).standard_output);
  }

  RegistryServers servers_;
};

TEST_F(OneRangeTest, AZeroPaddedAddressIsCheckedAndKeptInItsCanonicalForm) {
  // The leading zero must not be read as octal, which would make 010 an 8 and the address 8.0.0.1.
  const std::vector<Json> padded = Records(servers_.MakeSettings(), {"010.0.0.1"});
  ASSERT_EQ(padded.size(), 1U);
  EXPECT_EQ(padded[0]["address"], "010.0.0.1");
  EXPECT_EQ(padded[0]["status"], "NotFound");
  EXPECT_EQ(padded[0]["ip_range"], "");
  for (const auto& exchange : servers_.Exchanges()) {
    // The registries are sent the form without the zero, while the record shows the address as it
    // was typed.
    EXPECT_EQ(exchange.query, ChainQuery(exchange.registry, "10.0.0.1"));
  }

  ASSERT_EQ(Records(servers_.MakeSettings(), {"62.239.237.1"}).size(), 1U);
  const std::size_t before = servers_.Exchanges().size();
  // Read as decimal, 062 is 62 and the address falls into the range kept just before; as octal it
  // would be 50 and miss it.
  const std::vector<Json> kept = Records(servers_.MakeSettings(), {"062.239.237.7"});
  ASSERT_EQ(kept.size(), 1U);
  EXPECT_EQ(kept[0]["address"], "062.239.237.7");
  EXPECT_EQ(kept[0]["cached"], true);
  EXPECT_EQ(kept[0]["ip_range"], "62.239.237.0 ～ 62.239.237.255");
  EXPECT_EQ(servers_.Exchanges().size(), before);
}

TEST_F(OneRangeTest, AKeptAnswerIsShownWithTheRunsFeedAndLanguage) {
  ASSERT_EQ(Records(servers_.MakeSettings(), {"62.239.237.1"}).size(), 1U);
  // The first run asked for neither the transcript nor a feed. Both are applied when the kept
  // answer is shown, so they need no new lookup.
  const ChildResult shown =
      Run(servers_.MakeSettings(), {"--cache", CacheFile(), "-l", "--feed", "|", "-e",
                                    "62.239.237.9"});
  ASSERT_EQ(shown.exit_status, 0) << shown.standard_error;
  EXPECT_THAT(shown.standard_output, HasSubstr("Cached:        yes"));
  // If the label is missing, find gives npos and substr throws, which fails the test here.
  const std::string logs = shown.standard_output.substr(shown.standard_output.find("WHOIS logs:"));
  // The field's own line end, and none inside the transcript.
  EXPECT_EQ(std::count(logs.begin(), logs.end(), '\n'), 1) << logs;
  EXPECT_THAT(logs, HasSubstr("|"));
}

TEST_F(OneRangeTest, AnAnswerKeptFromOtherServersAnswersNothing) {
  ASSERT_EQ(Records(servers_.MakeSettings(), {"62.239.237.1"})[0]["status"], "OK");
  // A second set of servers with nothing to give, used with the same cache file.
  RegistryServers others;
  const std::vector<Json> elsewhere = Records(others.MakeSettings(), {"62.239.237.1"});
  ASSERT_EQ(elsewhere.size(), 1U);
  EXPECT_EQ(elsewhere[0]["cached"], false);
  EXPECT_EQ(elsewhere[0]["status"], "NotFound");
  // The NotFound came from asking the other servers and was not merely assumed.
  EXPECT_FALSE(others.Exchanges().empty());
  // The first servers' answer is still theirs.
  EXPECT_EQ(Records(servers_.MakeSettings(), {"62.239.237.1"})[0]["cached"], true);
}

TEST_F(ToolCacheTest, ExtractLooksUpEachAddressOfALogOnceInTheOrderFirstSeen) {
  RegistryServers servers;
  const std::filesystem::path access = folder_.path() / "access.log";
  const std::filesystem::path firewall = folder_.path() / "firewall.log";
  std::ofstream(access)
      << "203.0.113.7 - - [21/Dec/2026:03:00:01 +0000] \"GET / HTTP/1.1\" 200 512 \"-\" "
         "\"Mozilla/5.0 Chrome/120.0.0.0 Safari/537.36\"\n"
         "198.51.100.23 - - [21/Dec/2026:03:00:02 +0000] \"GET /a?ip=192.0.2.1 HTTP/1.1\" 404 0\n"
         "203.0.113.7 - - [21/Dec/2026:03:00:03 +0000] \"GET /b HTTP/1.1\" 200 9\n"
         "10.0.0.256 1.2.3.4.5 v1.2.3.4 1.2.3.4x";  // none of these, and no line end
  std::ofstream(firewall) << "DROP IN=eth0 SRC=198.51.100.23 DST=192.0.2.1 PROTO=TCP\n"
                             "DROP IN=eth0 SRC=192.0.2.99 DST=192.0.2.1.\n";
  const std::vector<std::string> expected = {"203.0.113.7", "198.51.100.23", "192.0.2.1",
                                             "192.0.2.99"};

  auto addresses_of = [](const ChildResult& result) {
    std::vector<std::string> found;
    for (const Json& record : JsonRecords(result.standard_output)) found.push_back(record["address"]);
    return found;
  };
  const ChildResult files =
      Run(servers.MakeSettings(), {"--cache", CacheFile(), "--extract", "--input",
                                   access.string(), "--input", firewall.string(), "-f", "json",
                                   "-j", "3"});
  EXPECT_EQ(files.exit_status, 1) << files.standard_error;
  // Three jobs finish in any order, but the records come out in the order first seen.
  EXPECT_EQ(addresses_of(files), expected);
  std::vector<std::string> asked = servers.Queries()[0];
  // The registry sees the queries in whatever order the jobs reach it, so both sides are sorted.
  // Duplicates stay, so an address asked twice would fail the comparison.
  std::sort(asked.begin(), asked.end());
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(asked, sorted);  // JPNIC, once each

  ChildRun piped;
  // The first log has no line end, and the added one keeps its last word from running into the
  // first word of the second.
  piped.standard_input = ReadBytes(access) + "\n" + ReadBytes(firewall);
  // --no-cache, so that leaving out the duplicates is the work of --extract and not of answers
  // kept by the run before.
  const ChildResult input =
      Run(servers.MakeSettings(), {"--no-cache", "--extract", "-f", "json"}, piped);
  EXPECT_EQ(addresses_of(input), expected);
}

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  // A part of the message, often just the option or the value at fault, so the rest of the wording
  // can change.
  const char* problem;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class ToolCacheUsageTest : public ToolCacheTest, public ::testing::WithParamInterface<UsageCase> {
};

TEST_P(ToolCacheUsageTest, IsRefusedWithOneLine) {
  RegistryServers servers;
  const ChildResult result = Run(servers.MakeSettings(), GetParam().arguments);
  // 64 is EX_USAGE of sysexits.h.
  EXPECT_EQ(result.exit_status, 64);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_THAT(result.standard_error, StartsWith("ardelink: "));
  EXPECT_THAT(result.standard_error, HasSubstr(GetParam().problem));
  EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 1);
  // The arguments are checked before any registry is contacted.
  EXPECT_TRUE(servers.Exchanges().empty());
  // The default cache folder would be made here, so its absence shows that the refusal came before
  // a cache was opened.
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "xdg"));
}

// 0 and 65 lie just outside the range from 1 to 64 that the message names. An option after --cache
// is refused and not taken as a file name. The names become part of the test names, so they have
// to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolCacheUsageTest,
    ::testing::Values(
        UsageCase{"MaxAgeWithoutUnit", {"--max-age", "12", "10.1.2.3"}, "--max-age value '12'"},
        UsageCase{"MaxAgeUnknownUnit", {"--max-age", "2w", "10.1.2.3"}, "--max-age value '2w'"},
        UsageCase{"MaxAgeFraction", {"--max-age", "1.5d", "10.1.2.3"}, "--max-age"},
        UsageCase{"MaxAgeNegative", {"--max-age=-1d", "10.1.2.3"}, "--max-age"},
        UsageCase{"MaxAgeTooLong", {"--max-age", "3651d", "10.1.2.3"}, "--max-age"},
        UsageCase{"PerServerZero", {"--per-server", "0", "10.1.2.3"}, "from 1 to 64"},
        UsageCase{"PerServerTooMany", {"--per-server", "65", "10.1.2.3"}, "from 1 to 64"},
        UsageCase{"PerServerWord", {"--per-server", "four", "10.1.2.3"}, "--per-server"},
        UsageCase{"OptionAsCacheFile", {"--cache", "--refresh", "10.1.2.3"}, "--refresh"},
        UsageCase{"EmptyCacheFile", {"--cache=", "10.1.2.3"}, "--cache"},
        UsageCase{"NoCacheWithCache", {"--no-cache", "--cache", "f", "10.1.2.3"}, "--no-cache"},
        UsageCase{"NoCacheWithRefresh", {"--no-cache", "--refresh", "10.1.2.3"}, "--refresh"},
        UsageCase{"InputWithoutExtract", {"--input", "log", "10.1.2.3"}, "--extract"},
        UsageCase{"ExtractWithAnAddress", {"--extract", "10.1.2.3"}, "'10.1.2.3'"},
        UsageCase{"MissingInput", {"--extract", "--input", "no-such.log"}, "'no-such.log'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ardelink::testing
