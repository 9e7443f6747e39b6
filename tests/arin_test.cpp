#include <gtest/gtest.h>

#include "parsers/parsers.h"
#include "support/parser_run.h"

namespace ardelink::detail {
namespace {

using testing::CaptureCase;
using testing::ExpectCaptures;
using testing::ExpectReplies;
using testing::ExpectRun;
using testing::ReplyCase;
using testing::RunParser;
using testing::SetReplyLineList;
using testing::SetReplyText;
using testing::StateChanges;


// What every call writes before it looks at the reply.
StateChanges Start(StateChanges more = {}) {
  // The log address is set whatever the caller passed, while the next query and the refer flag get
  // their defaults only if left unset. Expecting "" and "0" is not the same as leaving them out:
  // an unset field must keep its earlier value.
  more.strLogIP = "192.0.2.1";
  if (!more.strNextQuery) more.strNextQuery = "";
  if (!more.strReferFlag) more.strReferFlag = "0";
  return more;
}

// A record: everything found, copied to the English name, and its result line.
StateChanges Record(std::string org, std::string start, std::string end, std::string country,
                    std::string next_query = "", std::string refer_flag = "0") {
  // The organisation goes to strOrgJP and strOrgName alike. That sets a record apart from a list,
  // where the handle is put in strOrgJP alone.
  return Start({.strRangeStart = start,
                .strRangeEnd = end,
                .strOrgJP = org,
                .strOrgName = org,
                .strCountry = country,
                .strNextQuery = next_query,
                .strReferFlag = refer_flag});
}

TEST(ArinRecord, ReadsTheRepliesOfTheOldLayout) {
  const ReplyCase cases[] = {
      {"organisation from position 10, quotes removed; last contact, country and range win",
       R"(OrgName:    "Example" Networks
OrgID:      EXN
Country:    CA
NetRange:   10.1.0.0 - 10.1.255.255
TechHandle: OLD-ARIN
Country:    US
NetRange:   10.1.2.0 - 10.1.2.255
TechHandle: EX1-ARIN
Parent:     NET-10-0-0-0-0)",
       {"1", Record("Example Networks", "10.1.2.0", "10.1.2.255", "US", "EX1-ARIN"),
        {"192.0.2.1:(10.1.2.0-10.1.2.255) Example Networks (US)"}}},
      {"blank line 0, CustName on line 1; an empty parent marks for good; range end implied",
       R"(
CustName: Cust A
Parent:
Parent:     NET-1
NetRange:   192.0.2.0
Country:US)",
       {"1", Record("Cust A", "192.0.2.0", "192.0.2.255", "ZZ", "", "1"),
        {"192.0.2.1:(192.0.2.0-192.0.2.255) Cust A (ZZ)"}}},
      {"a bare range line gives an empty start and the end of the empty text",
       "OrgName:  X\nNetRange:",
       {"1", Record("X", "", "", "ZZ"), {"192.0.2.1:(-) X (ZZ)"}}},
      {"a value that only begins with a registry name is an organisation",
       "OrgName:    RIPE Network Coordination Centre B.V.",
       {"1", Record("RIPE Network Coordination Centre B.V.", "198.51.100.0", "198.51.100.255", "ZZ"),
        {"192.0.2.1:(198.51.100.0-198.51.100.255) RIPE Network Coordination Centre B.V. (ZZ)"}}},
      {"a first line with a key is a record even when it ends with a parenthesis",
       "OrgName:    Example (EXN)\nCountry:    US",
       {"1", Record("Example (EXN)", "198.51.100.0", "198.51.100.255", "US"),
        {"192.0.2.1:(198.51.100.0-198.51.100.255) Example (EXN) (US)"}}},
      // Read as a record of "t: Foo Ltd" before: an error text or a notice
      // is no answer.
      {"any other first line, with no range line in the reply, is nothing here",
       "Registrant: Foo Ltd\nCountry: JP", {"0", Start(), {}}},
  };
  ExpectReplies(Get_ARIN, cases);
}

TEST(ArinRecord, AnotherRegistrysRecordIsNothingHereAndWritesNothing) {
  for (const char* name : {"European Regional Internet Registry",
                           "Asia Pacific Network Information Center",
                           "Latin American and Caribbean IP address Regional Registry",
                           "RIPE Network Coordination Centre"}) {
    SCOPED_TRACE(name);
    // The lines after the name would store a country, a range, a contact and a refer flag of "1"
    // if they were applied. Start() without additions means that none of them may reach the state.
    SetReplyText(std::string("OrgName:   ") + name +
                 "\nCountry:   NL\nNetRange:  1.0.0.0 - 1.255.255.255\nParent:\nTechHandle: X");
    ExpectRun(RunParser(Get_ARIN), {"0", Start(), {}});
  }
}

TEST(ArinList, TheLastHandleBeforeTheExplanationWins) {
  const ReplyCase cases[] = {
      {"two records, then the explanation; a handle after it is not read",
       R"(Example Corp EXAMPLE-NET (NET-10-0-0-0-1)
                                  10.0.0.0 - 10.255.255.255
Example Sub EXAMPLE-SUB (NET-10-1-0-0-1)
                                  10.1.0.0 - 10.1.255.255
To single out one record, look it up with "!xxx", where xxx is the
Late Entry (NET-LATE))",
       {"NET-10-1-0-0-1", Start({.strOrgJP = "NET-10-1-0-0-1"}), {}}},
      {"a name with a pair of its own gives the second pair; an open second pair gives nothing",
       "Foo (Europe) FOO-NET (NET-2)\nBar (Asia) BAR-NET (NET-3",
       {"NET-2", Start({.strOrgJP = "NET-2"}), {}}},
      {"the handle is trimmed and loses its quotes",
       "Name ( \"NET-4\" )", {"NET-4", Start({.strOrgJP = "NET-4"}), {}}},
      {"no complete pair: nothing here", "Foo Bar)\nBaz (open",
       {"0", Start(), {}}},
  };
  ExpectReplies(Get_ARIN, cases);
}

// Today's replies: comment headers, "nothing here" texts, the holder after
// the network lines. The old layouts above and below still give what they
// gave.
TEST(ArinToday, CommentsAndNoMatchAreNoAnswer) {
  SetReplyLineList({});
  ExpectRun(RunParser(Get_ARIN), {"0", Start(), {}});

  const ReplyCase cases[] = {
      {"an empty answer", "", {"0", Start(), {}}},
      {"comments only", "\n#\n# ARIN WHOIS data and services are subject to the Terms of Use\n#\n   \n",
       {"0", Start(), {}}},
      {"ARIN's own no-match line after the header",
       R"(
#
# ARIN WHOIS data and services are subject to the Terms of Use
#

No match found for n + 192.0.2.1.

#
# ARIN WHOIS data and services are subject to the Terms of Use
#)",
       {"0", Start(), {}}},
      {"the first line after the comments decides, in the old record layout",
       "#\n# comment\n#\nOrgName:    Foo\nNetRange:   1.2.3.0 - 1.2.3.255\nCountry:    US",
       {"1", Record("Foo", "1.2.3.0", "1.2.3.255", "US"),
        {"192.0.2.1:(1.2.3.0-1.2.3.255) Foo (US)"}}},
      {"the first line after the comments decides, in the list layout",
       "#\n\nFoo FOO-NET (NET-9)\n# end", {"NET-9", Start({.strOrgJP = "NET-9"}), {}}},
      {"today's one-line list: the range after the handle; comments name no net",
       "#\nFoo FOO-NET (NET-10-0-0-0-1) 10.0.0.0 - 10.0.0.255\n"
       "Bar BAR-NET (NET-10-0-0-0-2) 10.0.0.0 - 10.255.255.255\n\n# see (NET-COMMENT)",
       {"NET-10-0-0-0-2", Start({.strOrgJP = "NET-10-0-0-0-2"}), {}}},
      {"text after the parentheses that is no range leaves a record",
       "Foo (Bar) baz\nNetRange: 1.2.3.0 - 1.2.3.255\nCountry: US",
       {"1", Record("", "1.2.3.0", "1.2.3.255", "US"), {"192.0.2.1:(1.2.3.0-1.2.3.255)  (US)"}}},
  };
  ExpectReplies(Get_ARIN, cases);
}

TEST(ArinToday, TheHolderOfTodaysRecordIsItsLastOrgOrCustName) {
  // The range now stands before the holder, so it must not reach the state until the holder is
  // known: in the RIPE case the range, the country and the empty Parent all come to nothing.
  // Registry names are compared with the whole value, so the same name with "Ltd" after it is a
  // holder. "CustName:Small Cust" shows that a holder needs no blank after the colon.
  const ReplyCase cases[] = {
      {"the first network line is read too; the last holder wins, quotes removed",
       R"(
# comment
NetRange:       10.0.0.0 - 10.255.255.255
Parent:
OrgName:        Big "Net"
Country:        US

NetRange:       10.1.0.0 - 10.1.0.255
CustName:Small Cust
Country:        CA)",
       {"1", Record("Small Cust", "10.1.0.0", "10.1.0.255", "CA", "", "1"),
        {"192.0.2.1:(10.1.0.0-10.1.0.255) Small Cust (CA)"}}},
      {"a record that names no holder has an empty organisation",
       "NetRange:       10.0.0.0 - 10.255.255.255\nCountry:        US",
       {"1", Record("", "10.0.0.0", "10.255.255.255", "US"),
        {"192.0.2.1:(10.0.0.0-10.255.255.255)  (US)"}}},
      {"another registry as the whole holder value is nothing here",
       "NetRange:       10.0.0.0 - 10.255.255.255\nOrgName:        RIPE Network Coordination Centre\n"
       "Country:        NL\nParent:",
       {"0", Start(), {}}},
      {"a holder value that only begins with a registry name is a holder",
       "NetRange:  10.0.0.0 - 10.0.0.255\nOrgName:  RIPE Network Coordination Centre Ltd",
       {"1", Record("RIPE Network Coordination Centre Ltd", "10.0.0.0", "10.0.0.255", "ZZ"),
        {"192.0.2.1:(10.0.0.0-10.0.0.255) RIPE Network Coordination Centre Ltd (ZZ)"}}},
  };
  ExpectReplies(Get_ARIN, cases);
}

TEST(ArinCaptures, RealRepliesOfEveryEra) {
  const CaptureCase cases[] = {
      // Old era: holder first, lists of handles.
      {"real/arin/idx56808436717-204.115.2.65-old-single-record-2006.txt",
       {"1", Record("Hughes Communications Inc.", "204.115.0.0", "204.115.5.255", "US"),
        {"192.0.2.1:(204.115.0.0-204.115.5.255) Hughes Communications Inc. (US)"}}},
      {"real/arin/idx30468363290-194.109.137.218-old-ripe-space-2007.txt", {"0", Start(), {}}},
      {"real/arin/idx56984173474-72.5.124.55-old-list-2006.txt",
       {"NET-72-5-124-0-1", Start({.strOrgJP = "NET-72-5-124-0-1"}), {}}},
      {"real/arin/idx56760373879-208.115.111.247-old-list-2009.txt",
       {"NET-208-115-96-0-1", Start({.strOrgJP = "NET-208-115-96-0-1"}), {}}},
      // Today's list: one line a net, its range after the handle; the last
      // handle is asked next.
      {"real/arin/idx223735787-174.79.60.55-list-two-handles-2017.txt",
       {"NET-174-64-0-0-1", Start({.strOrgJP = "NET-174-64-0-0-1"}), {}}},
      // Today: comment header, network lines first, holder after them.
      {"real/arin/ipwhois-74.125.225.229-google-2015.txt",
       {"1", Record("Google Inc.", "74.125.0.0", "74.125.255.255", "US"),
        {"192.0.2.1:(74.125.0.0-74.125.255.255) Google Inc. (US)"}}},
      {"real/arin/idx223735787-174.79.32.0-reassigned-custname-2017.txt",
       {"1", Record("Cox Communications", "174.79.32.0", "174.79.63.255", "US"),
        {"192.0.2.1:(174.79.32.0-174.79.63.255) Cox Communications (US)"}}},
      {"real/arin/idx73853159352-100.43.x-multirecord-start-end-custname-2024.txt",
       {"1", Record("APOG-TAMUG", "100.43.0.0", "100.43.1.255", "US"),
        {"192.0.2.1:(100.43.0.0-100.43.1.255) APOG-TAMUG (US)"}}},
      {"real/arin/phpwhois-63.95.254.3-reallocated-rwhois-referral.txt",
       {"1", Record("GEORGIA PUBLIC WEB, INC.", "63.95.254.0", "63.95.255.255", "US"),
        {"192.0.2.1:(63.95.254.0-63.95.255.255) GEORGIA PUBLIC WEB, INC. (US)"}}},
      {"real/arin/phpwhois-207.217.120.54-amazon-crlf-stray-cr.txt",
       {"1", Record("Amazon.com, Inc.", "207.217.0.0", "207.217.255.255", "US"),
        {"192.0.2.1:(207.217.0.0-207.217.255.255) Amazon.com, Inc. (US)"}}},
      // "Parent: ()" is not an empty parent.
      {"real/arin/idx351320131-246.161.212.245-240slash4-empty-parent-stray-cr.txt",
       {"1",
        Record("Internet Assigned Numbers Authority", "240.0.0.0", "255.255.255.255", "US"),
        {"192.0.2.1:(240.0.0.0-255.255.255.255) Internet Assigned Numbers Authority (US)"}}},
      // Today's record of an address RIPE holds.
      {"real/arin/weppos-130.66.76.222-ripe-erx-referral.txt", {"0", Start(), {}}},
  };
  ExpectCaptures(Get_ARIN, cases);
}

// A list of nets: the handle asked for is that of the smallest net holding
// the address, in both layouts; a tie, or no net that holds it, keeps the
// last handle.
TEST(ArinList, TheHandleOfTheMostSpecificNetThatHoldsTheAddress) {
  struct Case {
    const char* name;
    std::string reply;
    std::string asked;
    // Expected twice, as the result and in strOrgJP.
    std::string handle;
  };
  const std::string list2009 =
      testing::ReadTestData("real/arin/idx56760373879-208.115.111.247-old-list-2009.txt");
  const std::string list2006 =
      testing::ReadTestData("real/arin/idx56984173474-72.5.124.55-old-list-2006.txt");
  const std::string list2017 =
      testing::ReadTestData("real/arin/idx223735787-174.79.60.55-list-two-handles-2017.txt");
  const std::string tie =
      "#\nA A-NET (NET-1) 10.0.0.0 - 10.0.0.255\nB B-NET (NET-2) 10.0.0.0 - 10.0.0.255\n"
      "C C-NET (NET-3) 10.0.0.0 - 10.255.255.255\n";
  const std::string unreadable =
      "A A-NET (NET-1)\n                                  banana - pie\n"
      "B B-NET (NET-2)\n                                  10.0.0.255 - 10.0.0.0\n";
  const Case cases[] = {
      // dotnetdotcom.org's /28 first, Wowrack's /19 last.
      {"2009: the /28", list2009, "208.115.111.247", "NET-208-115-111-240-1"},
      {"2009: the /19 alone holds it", list2009, "208.115.100.1", "NET-208-115-96-0-1"},
      {"2006: the more specific is last anyway", list2006, "72.5.124.55", "NET-72-5-124-0-1"},
      {"2006: the /16 alone holds it", list2006, "72.5.0.1", "NET-72-5-0-0-1"},
      // The /19 first, the /12 last.
      {"2017: the /19", list2017, "174.79.60.55", "NET-174-79-32-0-1"},
      {"a tie: the later", tie, "10.0.0.1", "NET-2"},
      {"none holds it: the last", tie, "192.0.2.1", "NET-3"},
      {"not four numbers: the last", list2009, "208.115.111.247 ", "NET-208-115-96-0-1"},
      {"ranges that do not read: the last", unreadable, "10.0.0.1", "NET-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::StateTexts before = testing::SeededState();
    before.strReqIP = c.asked;
    SetReplyText(c.reply);
    // The changes are written out because Start fixes the log address at 192.0.2.1. The altered
    // state is both where the run begins and what unset fields are compared with.
    ExpectRun(RunParser(Get_ARIN, before),
              {c.handle,
               {.strLogIP = c.asked, .strOrgJP = c.handle, .strNextQuery = "", .strReferFlag = "0"},
               {}},
              before);
  }
}

// ARIN's record for AFRINIC's space, in either layout, hands on and says
// so; so do APNIC's name as today's records spell it and a text that is no
// record at all.
TEST(ArinToday, OtherRegistriesAndNoticesHandOn) {
  struct Case {
    const char* name;
    std::string reply;
    // Whether the run must also set arin_names_afrinic; the result "0" is the same for all these
    // replies.
    bool names_afrinic;
  };
  const Case cases[] = {
      {"today's record for 197/8", testing::ReadTestData("made-up/arin-197.0.0.0-afrinic.txt"),
       true},
      {"the old layout", "OrgName:    African Network Information Center\nCountry:    MU\n", true},
      {"APNIC, British spelling",
       "NetRange:       1.0.0.0 - 1.255.255.255\n"
       "OrgName:        Asia Pacific Network Information Centre\nCountry:        AU\n",
       false},
      {"RIPE", "OrgName:    RIPE Network Coordination Centre\n", false},
      {"a rate-limit notice", testing::ReadTestData("made-up/arin-rate-limit.txt"), false},
      {"another registry's no-match text", "% No entries found for 192.0.2.1\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetReplyText(c.reply);
    ExpectRun(RunParser(Get_ARIN), {"0", Start(), {}});
    // The cases that expect true come first, so the false ones after them also show that the flag
    // does not carry over between runs.
    EXPECT_EQ(testing::ParserFixture().results.arin_names_afrinic, c.names_afrinic);
  }
  // A holder that only begins with AFRINIC's name is a holder.
  SetReplyText("OrgName:    African Network Information Center Ltd\nNetRange:   1.2.3.0 - 1.2.3.255");
  EXPECT_EQ(RunParser(Get_ARIN).result, "1");
  EXPECT_FALSE(testing::ParserFixture().results.arin_names_afrinic);
  // A holder line or a range line still makes a record.
  SetReplyText("CustName:Cust\nCountry: US");
  EXPECT_EQ(RunParser(Get_ARIN).result, "1");
}

TEST(ArinCountry, TheFirstCountryLineWithOrWithoutItsBlank) {
  const testing::StateTexts before = testing::SeededState();
  // Start is not used, since this parser changes the country and nothing else; its result line
  // repeats the log text, range and organisation already in the state. The first country line wins
  // and needs no blank after the colon, both unlike Get_ARIN. The key is matched with its capital,
  // so "country:" is not read.
  const ReplyCase cases[] = {
      {"the first of two, no blank needed",
       "PersonName: Someone\nCountry:JP\nCountry:    US",
       {"1", {.strCountry = "JP"}, {"old log:(198.51.100.0-198.51.100.255) old org (JP)"}}},
      {"none: the country stays", "PersonName: Someone\ncountry: JP", {"0", {}, {}}},
  };
  ExpectReplies(Get_ARINCountry, cases, before);
}

TEST(ArinRecord, NoTraceLineWithoutFileLog) {
  testing::RecordingSession session(Settings{}, false);
  SetReplyText(session, "OrgName:    Foo\nNetRange:   1.2.3.0 - 1.2.3.255");
  // Called directly, the parser returns its outcome and not the text that RunParser gives. The
  // second call reads the same reply, which has no country line, and so finds nothing.
  EXPECT_EQ(Get_ARIN(session).outcome, ArinOutcome::kRecordRead);
  EXPECT_EQ(Get_ARINCountry(session), FollowUpRead::kNothingHere);
  EXPECT_TRUE(session.trace.empty());
}

}  // namespace
}  // namespace ardelink::detail
