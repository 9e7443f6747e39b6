/*
 * Checks the two readers of RADB replies. Get_RADB takes the first route with its range,
 * description and maintainer, and leaves the maintainer as the next query; Get_RADBDescr reads a
 * maintainer's record for the holder's name. Each case gives a reply with the expected return
 * code, the changes to the result state and the trace lines. The cases start from a seeded state
 * unless another one is passed, as the test of ARIN's block does.
 */
#include <gtest/gtest.h>

#include "parsers/parsers.h"
#include "support/parser_run.h"

namespace ardelink::detail {
namespace {

using testing::CaptureCase;
using testing::ExpectCaptures;
using testing::ExpectReplies;
using testing::ReplyCase;
using testing::StateChanges;
using testing::StateTexts;

// Even a reply without a usable route writes two fields: the asked address, and an empty next
// query so that no maintainer is asked.
const StateChanges kNothingHere = {.strLogIP = "192.0.2.1", .strNextQuery = ""};

// A route read: range, last description and maintainer; the English name
// and the country are never touched.
StateChanges Route(std::string start, std::string end, std::string org, std::string maintainer) {
  return {.strLogIP = "192.0.2.1",
          .strRangeStart = start,
          .strRangeEnd = end,
          .strOrgJP = org,
          .strNextQuery = maintainer};
}

// "1" means a route with its maintainer was read, "0" that there is nobody to ask. Reading stops
// at the first mnt-by line: the description "After" and the second route are past it and do not
// count.
TEST(Radb, ReadsTheFirstRouteUpToItsMaintainer) {
  const ReplyCase cases[] = {
      {"the last description before the maintainer wins; the result line carries the maintainer",
       R"(route:          192.0.2.0/24
descr:          First
descr:          "Second" Net
origin:         AS64500
mnt-by:         MAINT-EX
descr:          After
route:          10.0.0.0/8
mnt-by:         MAINT-OTHER)",
       {"1", Route("192.0.2.0", "192.0.2.255", "Second Net", "MAINT-EX"),
        {"192.0.2.1:(192.0.2.0-192.0.2.255) MAINT-EX (ZZ)"}}},
      {"no maintainer: nothing to ask, but the route and its description stay",
       "route:          10.0.0.0/8\ndescr:          Only\ndescr:Not one\nmnt-by:NOT-ONE",
       {"0", Route("10.0.0.0", "10.255.255.255", "Only", ""), {}}},
      {"a route line needs the blank after its colon", "route:10.0.0.0/8\nmnt-by:         M",
       {"0", kNothingHere, {}}},
      {"an unreadable route is traced and nothing else written",
       "route:          192.0.2.0/40\ndescr:          X\nmnt-by:         M",
       {"0", kNothingHere, {"invalid inetnum:192.0.2.0/40"}}},
  };
  ExpectReplies(Get_RADB, cases);
}

TEST(Radb, TheTopLevelBlockArinGaveStands) {
  StateTexts arin_block = testing::SeededState();
  arin_block.strRangeStart = "192.0.2.0";
  arin_block.strRangeEnd = "192.0.2.255";
  const std::string_view route = "route:          192.0.2.0/24\ndescr:          X\nmnt-by:         M";

  arin_block.strReferFlag = "1";
  const ReplyCase stands[] = {{"same route, empty ARIN parent", route, {"2", kNothingHere, {}}}};
  ExpectReplies(Get_RADB, stands, arin_block);

  arin_block.strReferFlag = "0";
  const ReplyCase read[] = {{"same route, ARIN saw a parent", route,
                             {"1", Route("192.0.2.0", "192.0.2.255", "X", "M"),
                              {"192.0.2.1:(192.0.2.0-192.0.2.255) M (ZZ)"}}}};
  ExpectReplies(Get_RADB, read, arin_block);
}

TEST(Radb, RealReplies) {
  const CaptureCase cases[] = {
      {"real/radb/idx74711386113-44.30.122.0-24-less-and-more-specific.txt",
       {"1", Route("44.0.0.0", "44.127.255.255", "Amateur Radio Digital Communications", "MAINT-ARDC"),
        {"192.0.2.1:(44.0.0.0-44.127.255.255) MAINT-ARDC (ZZ)"}}},
      {"real/radb/idx78572303176-1.1.1.0-24-two-route-objects.txt",
       {"1", Route("1.1.1.0", "1.1.1.255", "APNIC Research and Development", "MAINT-APNICRANDNET"),
        {"192.0.2.1:(1.1.1.0-1.1.1.255) MAINT-APNICRANDNET (ZZ)"}}},
      {"real/radb/netology-192.168.0.107-no-entries.txt", {"0", kNothingHere, {}}},
  };
  ExpectCaptures(Get_RADB, cases);
}

// Unlike a route, where the last description wins, here the first does. The range in the trace
// line is the one already in the state, as this reply has none.
TEST(RadbDescr, TheFirstDescriptionOfTheMaintainer) {
  const ReplyCase cases[] = {
      {"the first one, quotes removed, in both names",
       "mntner:         MAINT-EX\ndescr:          \"Example\" Networks\ndescr:          Second",
       {"1", {.strLogIP = "192.0.2.1", .strOrgJP = "Example Networks", .strOrgName = "Example Networks"},
        {"192.0.2.1:(198.51.100.0-198.51.100.255) Example Networks (ZZ)"}}},
      {"none with the blank after its colon: the names stay", "mntner:         MAINT-EX\ndescr:X",
       {"0", {.strLogIP = "192.0.2.1"}, {}}},
  };
  ExpectReplies(Get_RADBDescr, cases);
}

}  // namespace
}  // namespace ardelink::detail
