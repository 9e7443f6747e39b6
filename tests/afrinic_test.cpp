// AFRINIC's replies, read like RIPE's from the first line on: the most
// specific block holding the address, its first description and country.
#include <gtest/gtest.h>

#include <string>

#include "parsers/parsers.h"
#include "support/parser_run.h"

namespace ardelink::testing {
namespace {

// Runs Get_AFRINIC on made-up and stored replies and compares its return text, the state it
// changes and the line it logs. The state starts from SeededState with the asked address set in
// strReqIP, because the choice of block depends on that address. Found and kNothingHere build the
// two outcomes that the tables expect.
const auto kAfrinic = [](detail::ParserSession& session) { return detail::Get_AFRINIC(session); };

constexpr const char* kAsked = "197.48.0.1";

Expected Found(const std::string& start, const std::string& end, const std::string& org,
               const std::string& country) {
  StateChanges changes = FoundBlock(start, end, org, country);
  changes.strLogIP = kAsked;
  return {"true", changes,
          {std::string(kAsked) + ":(" + start + "-" + end + ") " + org + " (" + country + ")"}};
}

// Even without an answer strLogIP is set to the asked address; nothing else changes and no line is
// logged.
const Expected kNothingHere{"false", {.strLogIP = kAsked}};

// The order of blocks does not decide: the narrower one wins although it comes second. Only the
// first description counts, so "Cairo" is dropped, and quotes are taken out of the name.
TEST(Afrinic, TheMostSpecificBlockThatHoldsTheAddress) {
  const ReplyCase cases[] = {
      {"a block on the first line", "inetnum:  197.48.0.0 - 197.55.255.255\ndescr: TE Data\n"
                                    "descr: Cairo\ncountry: EG\n",
       Found("197.48.0.0", "197.55.255.255", "TE Data", "EG")},
      {"the assignment within the allocation",
       "inetnum:        197.0.0.0 - 197.255.255.255\nnetname: AFRINIC-NET\ndescr: AFRINIC\n"
       "country: MU\n\ninetnum:        197.48.0.0 - 197.55.255.255\nnetname: TEDATA-NET\n"
       "descr: \"TE\" Data\ncountry: EG\n",
       Found("197.48.0.0", "197.55.255.255", "TE Data", "EG")},
      {"a block that does not hold the address is passed over",
       "inetnum: 197.56.0.0 - 197.63.255.255\ndescr: Other\ncountry: EG\n\n"
       "inetnum: 197.48.0.0 - 197.48.0.255\ndescr: Small\ncountry: EG\n",
       Found("197.48.0.0", "197.48.0.255", "Small", "EG")},
      {"no block holds it: the first, as RIPE reads",
       "inetnum: 10.0.0.0 - 10.255.255.255\ndescr: Ten\ncountry: ZA\n",
       Found("10.0.0.0", "10.255.255.255", "Ten", "ZA")},
  };
  StateTexts before = SeededState();
  before.strReqIP = kAsked;
  ExpectReplies(kAfrinic, cases, before);

  // The reply has to be in place before RunParser starts, as the session reads it from there.
  SetReplyText(ReadTestData("made-up/afrinic-197.48.0.0-te-data.txt"));
  ExpectRun(RunParser(kAfrinic, before), Found("197.48.0.0", "197.55.255.255", "TE Data", "EG"),
            before);
}

TEST(Afrinic, NoBlockOrAPlaceholderIsNothingHere) {
  const ReplyCase cases[] = {
      {"no block", "% This is the AfriNIC Whois server.\n\n%ERROR:101: no entries found\n",
       kNothingHere},
      {"the whole space",
       "inetnum:        0.0.0.0 - 255.255.255.255\nnetname:        IANA-BLK\n"
       "descr:          The whole IPv4 address space\ncountry:        EU\n",
       kNothingHere},
      {"a block AFRINIC does not manage",
       "inetnum:        196.0.0.0 - 196.255.255.255\n"
       "netname:        NON-AFRINIC-MANAGED-ADDRESS-BLOCK\n"
       "descr:          Not managed by AFRINIC\ncountry:        ZA\n",
       kNothingHere},
      {"the only block that holds the address is the whole space",
       "inetnum: 10.0.0.0 - 10.255.255.255\ndescr: Ten\n\n"
       "inetnum: 0.0.0.0 - 255.255.255.255\ndescr: All\n",
       kNothingHere},
  };
  StateTexts before = SeededState();
  before.strReqIP = kAsked;
  ExpectReplies(kAfrinic, cases, before);
}

}  // namespace
}  // namespace ardelink::testing
