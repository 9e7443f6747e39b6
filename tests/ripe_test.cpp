/*
 * Feeds RIPE replies to Get_RIPE and checks its returned text, the result fields it leaves and the
 * lines it logs. Made-up replies come first and pin down which lines count: the block is looked
 * for from the fourth line on, and its details are read until its country line or the empty line
 * that closes it. Captured replies then go through the same kind of table. The last test cuts
 * captures short and runs the parser twice from one starting state, to show that nothing after the
 * block matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "parsers/parsers.h"
#include "support/parser_run.h"

namespace ardelink::detail {
namespace {

using testing::CaptureCase;
using testing::ExpectCaptures;
using testing::ExpectReplies;
using testing::ReplyCase;
using testing::FoundBlock;
using testing::kOnlyLogIP;

TEST(Ripe, ReadsTheFirstBlockAfterTheHeader) {
  const ReplyCase cases[] = {
      {"range split at the dash, first description without quotes, country ends the scan",
       R"(% RIPE
%
%
inetnum:      192.0.2.0 - 192.0.2.255
netname:      EX-NET
descr:        "Example" Net
descr:        Second
country:      NL
descr:        After)",
       {"true", FoundBlock("192.0.2.0", "192.0.2.255", "Example Net", "NL"),
        {"192.0.2.1:(192.0.2.0-192.0.2.255) Example Net (NL)"}}},
      {"a block without a dash implies its end; the text an earlier registry left goes",
       "%\n%\n%\ninetnum:      192.168.0.0\ncountry:      IT",
       {"true", FoundBlock("192.168.0.0", "192.168.255.255", "", "IT"),
        {"192.0.2.1:(192.168.0.0-192.168.255.255)  (IT)"}}},
      {"without a country line the block ends at its empty line: a later object's lines are not its",
       "%\n%\n%\ninetnum:      192.0.2.0 - 192.0.2.127\nnetname:      X\n\nrole:         Y\n"
       "descr:        Late\ndescr:        Later\ncountry:      ZZ",
       {"true", FoundBlock("192.0.2.0", "192.0.2.127", "", "ZZ"),
        {"192.0.2.1:(192.0.2.0-192.0.2.127)  (ZZ)"}}},
      {"the description is read from position 8", "%\n%\n%\ninetnum:      1.2.3.0 - 1.2.3.255\ndescr:Foo Bar",
       {"true", FoundBlock("1.2.3.0", "1.2.3.255", "oo Bar", "ZZ"),
        {"192.0.2.1:(1.2.3.0-1.2.3.255) oo Bar (ZZ)"}}},
      // Read from position 15 alone, this was the range ".0" to
      // 255.255.255.255 and no whole-space block.
      {"a block value in another column is read whole, for the whole-space test too",
       "%\n%\n%\ninetnum: 0.0.0.0 - 255.255.255.255", {"false", kOnlyLogIP, {}}},
      {"a block value that begins before position 15 is read whole",
       "%\n%\n%\ninetnum: 1.2.3.0 - 1.2.3.255",
       {"true", FoundBlock("1.2.3.0", "1.2.3.255", "", "ZZ"),
        {"192.0.2.1:(1.2.3.0-1.2.3.255)  (ZZ)"}}},
      {"the whole space in today's column",
       "%\n%\n%\ninetnum:        0.0.0.0 - 255.255.255.255\ndescr: IANA", {"false", kOnlyLogIP, {}}},
  };
  ExpectReplies(Get_RIPE, cases);
}

TEST(Ripe, NoBlockOrTheWholeSpaceIsNothingHere) {
  // The second reply has four lines, so its length is enough and just the place of the block, on
  // the third line, rules it out. In the last one the whole space settles the answer: the NL block
  // further down must not be taken instead.
  const ReplyCase cases[] = {
      {"fewer than four lines", "inetnum:      192.0.2.0 - 192.0.2.255\n%\n%", {"false", kOnlyLogIP, {}}},
      {"a block line before line 3 is not seen",
       "%\n%\ninetnum:      192.0.2.0 - 192.0.2.255\ncountry:      NL", {"false", kOnlyLogIP, {}}},
      {"the whole space, even with a block after it",
       "%\n%\n%\ninetnum:      0.0.0.0 - 255.255.255.255\nnetname:      IANA-BLK\n"
       "descr:        The whole IPv4 address space\ncountry:      EU\n\n"
       "inetnum:      192.0.2.0 - 192.0.2.255\ndescr:        X\ncountry:      NL",
       {"false", kOnlyLogIP, {}}},
  };
  ExpectReplies(Get_RIPE, cases);
}

// Today RIPE answers an address it does not hold with a not-managed block.
TEST(Ripe, TheNotManagedBlockIsNothingHere) {
  // The name counts when it is the whole netname value and stands inside the block before the
  // country line. In the second case the later object's EU must not be read either, which is why
  // ZZ is expected. The suffix "-2" in the last case keeps a prefix comparison from passing.
  const ReplyCase cases[] = {
      {"the name in the block", "%\n%\n%\ninetnum:        6.0.0.0 - 13.115.255.255\n"
                                "netname:        NON-RIPE-NCC-MANAGED-ADDRESS-BLOCK\ncountry:        EU",
       {"false", kOnlyLogIP, {}}},
      {"the name and country of another object after the empty line do not count",
       "%\n%\n%\ninetnum:        192.0.2.0 - 192.0.2.255\ndescr:          Real\n\n"
       "netname:        NON-RIPE-NCC-MANAGED-ADDRESS-BLOCK\ncountry:        EU",
       {"true", FoundBlock("192.0.2.0", "192.0.2.255", "Real", "ZZ"),
        {"192.0.2.1:(192.0.2.0-192.0.2.255) Real (ZZ)"}}},
      {"a name after the country line does not count",
       "%\n%\n%\ninetnum:        192.0.2.0 - 192.0.2.255\ncountry:        NL\n"
       "netname:        NON-RIPE-NCC-MANAGED-ADDRESS-BLOCK",
       {"true", FoundBlock("192.0.2.0", "192.0.2.255", "", "NL"),
        {"192.0.2.1:(192.0.2.0-192.0.2.255)  (NL)"}}},
      {"only the whole value counts",
       "%\n%\n%\ninetnum:        192.0.2.0 - 192.0.2.255\n"
       "netname:        NON-RIPE-NCC-MANAGED-ADDRESS-BLOCK-2\ncountry:        NL",
       {"true", FoundBlock("192.0.2.0", "192.0.2.255", "", "NL"),
        {"192.0.2.1:(192.0.2.0-192.0.2.255)  (NL)"}}},
  };
  ExpectReplies(Get_RIPE, cases);
}

TEST(Ripe, RealReplies) {
  const CaptureCase cases[] = {
      {"real/ripe/ipwhois-62.239.237.1-bt-inetnum-route.txt",
       {"true", FoundBlock("62.239.237.0", "62.239.237.255", "UDC", "GB"),
        {"192.0.2.1:(62.239.237.0-62.239.237.255) UDC (GB)"}}},
      {"real/ripe/phpwhois-151.99.187.181-telecomitalia-2025.txt",
       {"true", FoundBlock("151.99.187.0", "151.99.187.255", "Telecom Italia SPA", "IT"),
        {"192.0.2.1:(151.99.187.0-151.99.187.255) Telecom Italia SPA (IT)"}}},
      {"real/ripe/phpwhois-62.97.102.115-small-assignment-unfiltered.txt",
       {"true", FoundBlock("62.97.102.112", "62.97.102.119", "Avancem amb Voste S.L.", "ES"),
        {"192.0.2.1:(62.97.102.112-62.97.102.119) Avancem amb Voste S.L. (ES)"}}},
      {"real/ripe/weppos-128.79.x-bouygues-with-route.txt",
       {"true", FoundBlock("128.79.0.0", "128.79.63.0", "Pool for Broadband CABLE customers", "FR"),
        {"192.0.2.1:(128.79.0.0-128.79.63.0) Pool for Broadband CABLE customers (FR)"}}},
      {"real/ripe/netology-10.0.2.15-non-ripe-ncc-managed-block.txt", {"false", kOnlyLogIP, {}}},
  };
  ExpectCaptures(Get_RIPE, cases);
}

// The reply up to the end of its first inetnum or inet6num object: the
// least RIPE sends when asked with "--no-personal", which leaves out the
// person and role objects.
std::string UpToTheBlocksEnd(const std::string& reply) {
  // The leading newline ties the match to the start of a line, so "inetnum" within a remark is
  // passed over. An object on the very first line is not found, and the reply then comes back
  // whole.
  const std::size_t block = reply.find("\ninet");
  if (block == std::string::npos) return reply;
  const std::size_t end = reply.find("\n\n", block + 1);
  // Adding 1 keeps the newline that ends the block's last line and drops the empty line after it,
  // so the parser also has to cope with a block that simply runs out.
  return end == std::string::npos ? reply : reply.substr(0, end + 1);
}

TEST(Ripe, TheBlockAloneGivesTheWholeAnswer) {
  for (const char* file : {"real/ripe/ipwhois-62.239.237.1-bt-inetnum-route.txt",
                           "real/ripe/phpwhois-151.99.187.181-telecomitalia-2025.txt",
                           "real/ripe/phpwhois-62.97.102.115-small-assignment-unfiltered.txt",
                           "real/ripe/weppos-128.79.x-bouygues-with-route.txt"}) {
    SCOPED_TRACE(file);
    const std::string whole = testing::ReadTestData(file);
    const std::string block_only = UpToTheBlocksEnd(whole);
    // A capture that was not cut, for instance one with CRLF line ends where no "\n\n" is found,
    // would be compared with itself and prove nothing.
    ASSERT_LT(block_only.size(), whole.size());
    // Both runs start from this one state, so a difference between them can come from the reply
    // alone.
    const testing::StateTexts before = testing::SeededState();
    testing::SetReplyText(whole);
    const testing::ParserRun from_whole = testing::RunParser(Get_RIPE, before);
    // The reply text is shared state that the parser reads, so it has to be replaced before the
    // second run.
    testing::SetReplyText(block_only);
    const testing::ParserRun from_block = testing::RunParser(Get_RIPE, before);
    // Equal states alone would also come from two runs that found nothing.
    EXPECT_EQ(from_block.result, "true");
    EXPECT_EQ(from_block.state, from_whole.state);
  }
}

}  // namespace
}  // namespace ardelink::detail
