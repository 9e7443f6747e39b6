/*
 * Checks detail::Get_KRNIC on old and current reply layouts, and detail::Get_KRORG, which reads
 * just the organisation. Where a reply names a holder but no range, the parser asks the server
 * about both ends of the address's last-octet block and widens the range only if both replies name
 * that holder. The plain cases run on the shared fixture without a server. The probe tests give
 * each session a fake server or a refusing port and start the socket notifications before parsing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "parsers/parsers.h"
#include "support/fake_whois_server.h"
#include "support/parser_run.h"
#include "transport/socket_events.h"

namespace ardelink::testing {
namespace {

const auto kKrnic = [](detail::ParserSession& session) { return detail::Get_KRNIC(session); };

const std::string kAsked = SeededState().strReqIP;

// A found reply: range, organisation (none: it stays as it was), "KR", the
// English name a copy of the organisation, and the result line.
Expected Found(const std::string& start, const std::string& end,
               std::optional<std::string> org = std::nullopt) {
  // With no organisation in the reply, the Japanese name left from before is still copied into
  // strOrgName, so that field changes even then.
  const std::string shown = org.value_or(SeededState().strOrgJP);
  return {"true",
          {.strLogIP = kAsked,
           .strRangeStart = start,
           .strRangeEnd = end,
           .strOrgJP = org,
           .strOrgName = shown,
           .strCountry = "KR"},
          {kAsked + ":(" + start + "-" + end + ") " + shown + " (KR)"}};
}

// It is built from kAsked at start-up, and constants in one file are initialised in the order they
// are written, so it must stay below kAsked.
const Expected kNotFound{"false", {.strLogIP = kAsked}};

// Names are taken in line order: every provider line with a colon overwrites, but of the Org Name
// lines only the first with a colon does. So "First Org" gives way to the later provider and
// "Second Org" is ignored, while "Holder" replaces the earlier ISP. A mail line or a no-match line
// ends the scan and keeps what was read so far.
TEST(KrnicParser, RepliesThatNameARange) {
  const ReplyCase cases[] = {
      {"range as written",
       "IP Address         : 211.222.66.128 - 211.222.66.255\n"
       "Connect ISP Name   : KORNET\n",
       Found("211.222.66.128", "211.222.66.255", "KORNET")},
      {"network address: end through the network-address rule",
       "IP Address         : 211.42.90.0\n"
       "Org Name           : Example School\n",
       Found("211.42.90.0", "211.42.90.255", "Example School")},
      {"the last address line wins; no name leaves the name as it was",
       "IP Address         : 1.0.0.0-1.0.0.255\n"
       "IP Address         : 1.2.3.0-1.2.3.127\n",
       Found("1.2.3.0", "1.2.3.127")},
      {"a provider line after the first Org Name overwrites it, without quotes",
       "IP Address         : 1.2.3.0-1.2.3.127\n"
       "Org Name           : First Org\n"
       "Org Name           : Second Org\n"
       "Connect ISP Name   : \"Quoted\" ISP\n",
       Found("1.2.3.0", "1.2.3.127", "Quoted ISP")},
      {"only the first Org Name with a colon counts",
       "IP Address         : 1.2.3.0-1.2.3.127\n"
       "Connect ISP Name   : ISP\n"
       "Org Name           no colon here\n"
       "Org Name           : \"Holder\"  \n"
       "Org Name           : Contact\n",
       Found("1.2.3.0", "1.2.3.127", "Holder")},
      {"a provider line without a colon names nothing",
       "IP Address         : 1.2.3.0-1.2.3.127\n"
       "Connect ISP Name     KORNET\n",
       Found("1.2.3.0", "1.2.3.127")},
      {"the first mail line ends the scan",
       "IP Address         : 1.2.3.0-1.2.3.127\n"
       "E-Mail             : someone@example.kr\n"
       "Org Name           : Too Late\n"
       "IP Address         : 9.9.9.0-9.9.9.255\n",
       Found("1.2.3.0", "1.2.3.127")},
      {"a mail marker needs its blank",
       "IP Address         : 1.2.3.0-1.2.3.127\n"
       "E-Mail:someone@example.kr\n"
       "Org Name           : Still Read\n",
       Found("1.2.3.0", "1.2.3.127", "Still Read")},
      {"a no-match line after a range ends the scan",
       "IP Address         : 1.2.3.0-1.2.3.127\n"
       "  No Match \n"
       "Org Name           : Not Read\n",
       Found("1.2.3.0", "1.2.3.127")},
  };
  ExpectReplies(kKrnic, cases);
  // The captured reply must give the same result as the first written case above.
  const CaptureCase oldest[] = {
      {"real/krnic/idx76299059178-211.222.66.x-oldest-format-fragment.txt",
       Found("211.222.66.128", "211.222.66.255", "KORNET")},
  };
  ExpectCaptures(kKrnic, oldest);
}

// A no-match line ahead of the address line ends the scan before any range is seen, so the result
// is false.
TEST(KrnicParser, RepliesWithoutAnAnswer) {
  const ReplyCase cases[] = {
      {"empty reply", "", kNotFound},
      {"no match first",
       "   No Match   \n"
       "IP Address         : 1.2.3.0-1.2.3.127\n",
       kNotFound},
      {"nothing recognised", "query : 1.2.3.4\n\n# ENGLISH\n", kNotFound},
  };
  ExpectReplies(kKrnic, cases);
}

// KISA's layout of today: the last "[ Network Information ]" block of the
// English part, the most specific assignment, with no probe. The old rules
// found nothing in it.
TEST(KrnicToday, TheLastNetworkBlockOfTheEnglishPart) {
  const CaptureCase captures[] = {
      {"real/krnic/hugotime-61.255.108.136-kisa-utf8-2017.txt",
       Found("61.255.108.0", "61.255.108.255", "SKBroadband Co. Inc")},
      {"real/krnic/hugotime-61.255.108.136-kisa-utf8-2017.english.txt",
       Found("61.255.108.0", "61.255.108.255", "SKBroadband Co. Inc")},
  };
  ExpectCaptures(kKrnic, captures);

  // An empty organisation here is not the same as none: Found(..., "") expects both names to be
  // cleared, where the older layout leaves the Japanese name alone. The second case must not
  // borrow "Big Telecom" style names from an outer block, and the third falls back to the last
  // block that has an address line.
  const ReplyCase cases[] = {
      {"the allocation alone; no prefix note; quotes removed",
       "# ENGLISH\n\n[ Network Information ]\n"
       "IPv4 Address       : 1.2.0.0 - 1.2.255.255\n"
       "Organization Name  : \"Big\" Telecom\n",
       Found("1.2.0.0", "1.2.255.255", "Big Telecom")},
      {"a block that names no organisation leaves it empty",
       "[ Network Information ]\nIPv4 Address       : 1.2.0.0 - 1.2.255.255 (/16)\n"
       "\n[ Network Information ]\nIPv4 Address       : 1.2.3.0 - 1.2.3.255 (/24)\n"
       "Network Type       : CUSTOMER\n",
       Found("1.2.3.0", "1.2.3.255", "")},
      {"a block without an address line is not the one read",
       "[ Network Information ]\nIPv4 Address       : 1.2.0.0 - 1.2.255.255 (/16)\n"
       "Organization Name  : Big Telecom\n\n[ Network Information ]\nName : Someone\n",
       Found("1.2.0.0", "1.2.255.255", "Big Telecom")},
  };
  ExpectReplies(kKrnic, cases);
}

// Unlike the main scan, this reader keeps quotes and goes on past a mail line. It trims the value,
// skips an Org Name line without a colon, and returns an empty text when nothing fits.
TEST(KrnicParser, OrganisationOfTheCurrentReply) {
  struct OrgCase {
    std::string reply;
    std::string org;
  };
  const OrgCase cases[] = {
      {"Org Name           : \"Quoted\" Name  \n", "\"Quoted\" Name"},
      {"Org Name           none\nOrg Name           : First\nOrg Name           : Second\n",
       "First"},
      {"E-Mail             : a@b.kr\nOrg Name           : After Mail\n", "After Mail"},
      {"Organization Name  : Not Org Name\n", ""},
      {"", ""},
  };
  for (const OrgCase& c : cases) {
    SCOPED_TRACE(c.reply);
    SetReplyText(c.reply);
    EXPECT_EQ(detail::EncodeUtf8(detail::Get_KRORG(ParserFixture())), c.org);
  }
}

// The 2005 layout names its network as "IPv4 Address", which is not read:
// the reply gives an organisation without a range.
constexpr const char* kSchoolReply =
    "real/krnic/idx56970272251-211.42.90.126-2005-english-web-copy.txt";
constexpr const char* kSchool = "Goeun Elementary School";

// The name stands before the mail line because the main scan stops there. There is no address
// line, which is what leads to the probe.
std::string HolderReply(const std::string& org) {
  return "[ Organization Information ]\n"
         "Org Name           : " +
         org + "\nE-Mail             : a@b.kr\n";
}

class KrnicProbeTest : public ::testing::Test {
 protected:
  // A session whose KRNIC server is a fake one (or a refusing port), with
  // short waits.
  static RecordingSession SessionFor(const std::string& host, std::uint16_t port) {
    // The wait limit bounds the test in which the server never closes; the tick is kept well below
    // it.
    Settings settings;
    settings.server(Registry::kKrnic) = {host, port};
    settings.wait_limit = std::chrono::milliseconds(100);
    settings.clock_tick = std::chrono::milliseconds(10);
    return RecordingSession(settings, true);
  }
  // Uses the fixture's own server address; the static form above serves tests that start a
  // separate server.
  RecordingSession SessionFor(std::uint16_t port) { return SessionFor(server_.host(), port); }

  // A lookup's state: no range stored yet.
  static StateTexts Before(const std::string& asked = "211.42.90.126") {
    // The seeded range is cleared so that a range found afterwards can only come from this run.
    StateTexts state = SeededState();
    state.strReqIP = asked;
    state.strRangeStart.clear();
    state.strRangeEnd.clear();
    return state;
  }

  // Runs the parser over `reply` from Before(asked); checks the state it
  // leaves and that its result line ends the trace.
  static void ExpectProbe(RecordingSession& session, const std::string& reply,
                          const std::string& start, const std::string& end,
                          const std::string& org, const std::string& asked = "211.42.90.126") {
    const StateTexts before = Before(asked);
    // The state is set before the reply text, so the text is the last thing stored before the
    // parser runs.
    SetState(before, session);
    SetReplyText(session, reply);
    // The probe's exchanges need the socket notifications a lookup starts.
    detail::HookWindow(session);
    // A non-fatal check, so the notifications are still unhooked below when the parser fails.
    EXPECT_TRUE(detail::Get_KRNIC(session));
    detail::UnhookWindow(session);
    EXPECT_EQ(CurrentState(session), Changed(before, {.strLogIP = asked,
                                                      .strRangeStart = start,
                                                      .strRangeEnd = end,
                                                      .strOrgJP = org,
                                                      .strOrgName = org,
                                                      .strCountry = "KR"}));
    // Guards back() on the next line, which is undefined for an empty trace.
    ASSERT_FALSE(session.trace.empty());
    EXPECT_EQ(session.TraceUtf8().back(),
              asked + ":(" + start + "-" + end + ") " + org + " (KR)");
  }

  FakeWhoisServer server_;
};

TEST_F(KrnicProbeTest, BothEndsOfTheBlockWithTheSameHolderWiden) {
  const std::string reply = ReadTestData(kSchoolReply);
  server_.AlwaysReply(Reply::Send(reply));
  RecordingSession session = SessionFor(server_.port());
  ExpectProbe(session, reply, "211.42.90.0", "211.42.90.255", kSchool);
  // The raw form also pins the CR LF that ends each query, and the order: low end first, then high
  // end.
  EXPECT_EQ(server_.RawQueries(),
            (std::vector<std::string>{"211.42.90.0\r\n", "211.42.90.255\r\n"}));
}

TEST_F(KrnicProbeTest, ADifferentHolderKeepsTheSingleAddress) {
  struct Case {
    const char* name;
    std::vector<Reply> replies;
    std::vector<std::string> queries;
  };
  // The expected queries show where the probe stops. A low end that differs or names nobody means
  // the high end is never asked, and one matching end is not enough to widen.
  const std::vector<Case> cases = {
      {"low end differs", {Reply::Send(HolderReply("Someone Else"))}, {"211.42.90.0"}},
      {"high end differs",
       {Reply::Send(HolderReply(kSchool)), Reply::Send(HolderReply("Someone Else"))},
       {"211.42.90.0", "211.42.90.255"}},
      {"low end names nobody", {Reply::CloseSilently()}, {"211.42.90.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case keeps its script and recorded queries apart from the others.
    FakeWhoisServer server;
    server.Script(c.replies);
    RecordingSession session = SessionFor(server.host(), server.port());
    ExpectProbe(session, ReadTestData(kSchoolReply), "211.42.90.126", "211.42.90.126", kSchool);
    EXPECT_EQ(server.Queries(), c.queries);
  }
}

// The parser strips quotes from the name it stores, while Get_KRORG keeps them in the probe's
// reply. "Quoted Holder" is therefore compared with "\"Quoted\" Holder" and fails at the low end,
// even though the server sends the same text.
TEST_F(KrnicProbeTest, QuotedNamesNeverMatch) {
  const std::string reply = HolderReply("\"Quoted\" Holder");
  server_.AlwaysReply(Reply::Send(reply));
  RecordingSession session = SessionFor(server_.port());
  ExpectProbe(session, reply, "211.42.90.126", "211.42.90.126", "Quoted Holder");
  EXPECT_EQ(server_.Queries(), std::vector<std::string>{"211.42.90.0"});
}

// A failed probe does not fail the lookup: the reply's holder is kept with the single requested
// address.
TEST_F(KrnicProbeTest, FailedConnectionEndsTheProbe) {
  RecordingSession session = SessionFor(RefusingPort(server_.host()));
  ExpectProbe(session, ReadTestData(kSchoolReply), "211.42.90.126", "211.42.90.126", kSchool);
  // The transport's failure line, then the result line.
  EXPECT_EQ(session.trace.size(), 2u);
}

TEST_F(KrnicProbeTest, FailedQueryEndsTheProbe) {
  // The connection succeeds but the exchange never finishes, so the wait limit ends it.
  server_.AlwaysReply(Reply::NeverClose());
  RecordingSession session = SessionFor(server_.port());
  ExpectProbe(session, ReadTestData(kSchoolReply), "211.42.90.126", "211.42.90.126", kSchool);
  // One connection means the high end was not tried after the low end failed.
  EXPECT_EQ(server_.ConnectionCount(), 1u);
  EXPECT_EQ(session.trace.size(), 2u);
}

// The ends are formed from the text up to the last dot plus "0" or "255". "localhost" has no dot,
// so nothing precedes them, and the matching holder makes "0" and "255" the stored range.
TEST_F(KrnicProbeTest, AnAddressWithoutDotsProbesItsBareEnds) {
  server_.AlwaysReply(Reply::Send(HolderReply("Holder")));
  RecordingSession session = SessionFor(server_.port());
  ExpectProbe(session, HolderReply("Holder"), "0", "255", "Holder", "localhost");
  EXPECT_EQ(server_.Queries(), (std::vector<std::string>{"0", "255"}));
}

}  // namespace
}  // namespace ardelink::testing
