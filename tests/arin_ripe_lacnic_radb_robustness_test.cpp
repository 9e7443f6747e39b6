/*
 * Throws damaged whois replies at seven registry parsers and checks what must hold for any input:
 * no exception, a result from the known set where there is one, at most one trace line. One test
 * glues random lines from kPieces, the other cuts captured replies short. Both draw a random
 * starting state for each reply and hand it to RunEveryParser. Fixed seeds make the generator
 * repeat its numbers from run to run.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "parsers/parsers.h"
#include "support/parser_run.h"

namespace ardelink::detail {
namespace {

// Bits of the lines these parsers look for, and text around them, so that
// random lines reach every branch and not only the "skip" one.
constexpr std::array<std::string_view, 40> kPieces = {
    "OrgName:", "CustName: ", "CustName:", "TechHandle:", "Country: ", "Country:", "NetRange:",
    "Parent:", "To single out one record,", "No match found for", "#", "inetnum:", "netname:",
    "NON-RIPE-NCC-MANAGED-ADDRESS-BLOCK", "descr:", "descr: ", "country:", "owner: ", "route: ",
    "mnt-by: ", "RIPE Network Coordination Centre", "      ", " - ", "-", "(", ")", "\"", ":",
    "0.0.0.0", "10.0.0.0", "192.0.2.0/24", "/33", "1.2.3.4.5/8", "256.1/8", "/", ".", "ñ日",
    "\xff\xfe", std::string_view("\0x", 2), "\t\r"};

class Pseudo {
 public:
  explicit Pseudo(std::uint32_t seed) : engine_(seed) {}
  // Gives 0 to n - 1; an n of 0 must be caught, since a remainder by 0 is undefined.
  std::size_t Below(std::size_t n) { return n == 0 ? 0 : engine_() % n; }

 private:
  std::mt19937 engine_;
};

// Joins up to five pieces with nothing between them, so keys also turn up in mid-line or glued to
// a value.
std::string ArbitraryLine(Pseudo& random) {
  std::string line;
  const std::size_t pieces = random.Below(6);
  for (std::size_t i = 0; i < pieces; ++i) line += kPieces[random.Below(kPieces.size())];
  return line;
}

// The parsers also get a range start that is empty or no address, and a flag that is empty as well
// as 0 or 1.
testing::StateTexts ArbitraryState(Pseudo& random) {
  constexpr std::array<const char*, 4> kRanges = {"", "192.0.2.0", "10.0.0.0", "x"};
  constexpr std::array<const char*, 3> kFlags = {"", "0", "1"};
  testing::StateTexts state = testing::SeededState();
  state.strRangeStart = kRanges[random.Below(kRanges.size())];
  state.strRangeEnd = random.Below(2) ? "192.0.2.255" : "10.255.255.255";
  state.strReferFlag = kFlags[random.Below(kFlags.size())];
  state.strOrgJP = random.Below(2) ? "" : "\"old\" org";
  return state;
}

// Every parser over the current reply lines: none throws, each gives one of
// its results, and each writes at most one trace line.
void RunEveryParser(const testing::StateTexts& before) {
  const std::set<std::string> one_or_zero = {"0", "1"};
  const std::set<std::string> route_results = {"0", "1", "2"};
  const std::set<std::string> truth = {"true", "false"};
  testing::ParserRun run;
  // Generic, because the parsers differ in return type. A failed ASSERT leaves just this lambda,
  // so the tests ask HasFatalFailure in order to stop.
  auto check = [&](auto parse, const std::set<std::string>* results) {
    ASSERT_NO_THROW(run = testing::RunParser(parse, before));
    if (results) {
      EXPECT_TRUE(results->contains(run.result)) << run.result;
    }
    EXPECT_LE(run.trace.size(), 1u);
  };
  // No set here: Get_ARIN can also return a net handle taken from the reply.
  check(Get_ARIN, nullptr);
  check(Get_ARINCountry, &one_or_zero);
  check(Get_RIPE, &truth);
  check(Get_AFRINIC, &truth);
  check(Get_LACNIC, &truth);
  check(Get_RADB, &route_results);
  check(Get_RADBDescr, &one_or_zero);
}

TEST(ArbitraryReplies, ArbitraryLinesNeverBreakAParser) {
  Pseudo random(20240601);
  for (int reply = 0; reply < 2000; ++reply) {
    std::string answer;
    const std::size_t lines = random.Below(30);
    for (std::size_t i = 0; i < lines; ++i) answer += ArbitraryLine(random) + "\n";
    SCOPED_TRACE(answer);
    // No lines at all and an empty text are different inputs, so both are tried.
    if (lines == 0 && random.Below(2)) {
      testing::SetReplyLineList({});
    } else {
      testing::SetReplyText(answer);
    }
    RunEveryParser(ArbitraryState(random));
    if (HasFatalFailure()) return;
  }
}

std::vector<std::string> RealCaptures() {
  std::vector<std::string> files;
  for (const char* registry : {"arin", "ripe", "lacnic", "radb"}) {
    const std::filesystem::path dir = std::filesystem::path(ARDELINK_TEST_DATA_DIR) / "real" / registry;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      files.push_back(std::string("real/") + registry + "/" + entry.path().filename().string());
    }
  }
  return files;
}

TEST(ArbitraryReplies, TruncatedRealRepliesNeverBreakAParser) {
  Pseudo random(7);
  for (const std::string& file : RealCaptures()) {
    SCOPED_TRACE(file);
    const std::string answer = testing::ReadTestData(file);

    // Cut off anywhere, a multi-byte character included.
    const std::size_t stride = answer.size() / 120 + 1;
    // The stride is at least one and gives at most 120 cuts: 1,200 bytes make a stride of 11 and
    // 110 cuts.
    for (std::size_t cut = 0; cut <= answer.size(); cut += stride) {
      testing::SetReplyText(std::string_view(answer).substr(0, cut));
      RunEveryParser(ArbitraryState(random));
      if (HasFatalFailure()) return;
    }

    // Every line cut short at its own place.
    for (int round = 0; round < 20; ++round) {
      std::string cut_lines;
      std::size_t start = 0;
      while (start < answer.size()) {
        std::size_t end = answer.find('\n', start);
        if (end == std::string::npos) end = answer.size();
        // Keeps from none to all of the line's characters, hence the + 1, and puts the newline
        // back so that the line count stays.
        cut_lines.append(answer, start, random.Below(end - start + 1)).push_back('\n');
        start = end + 1;
      }
      testing::SetReplyText(cut_lines);
      RunEveryParser(ArbitraryState(random));
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace ardelink::detail
