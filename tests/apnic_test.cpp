#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsers/parsers.h"
#include "result_snapshot.h"
#include "support/recording_session.h"
#include "support/reply_fixture.h"

namespace ardelink::testing {
namespace {

constexpr const char* kHeader =
    "% [whois.apnic.net]\n"
    "% Whois data copyright terms    http://www.apnic.net/db/dbcopyright.html\n"
    "\n";

struct ApnicCase {
  const char* name;
  std::string reply;  // the lines after the header
  bool accepted;
  ResultSnapshot results;
};

class ApnicTest : public ::testing::Test {
 protected:
  void SetUp() override { StartLookup("1.2.3.4"); }
  RecordingSession session_;
};

TEST_F(ApnicTest, ReadsTheFirstInetnumObject) {
  const std::vector<ApnicCase> cases = {
      {"plain object",
       "inetnum:      202.12.28.0 - 202.12.29.255\n"
       "netname:      EXAMPLE\n"
       "descr:        Example Corp.\n"
       "descr:        Tokyo\n"
       "country:      jp\n"
       "source:       APNIC\n",
       true,
       {"202.12.28.0", "202.12.29.255", "Example Corp.", "Example Corp.", "JP"}},
      {"head without a dash takes its end from the network address",
       "inetnum:      202.0.0.0\n"
       "descr:        Example\n",
       true,
       {"202.0.0.0", "202.255.255.255", "Example", "Example", ""}},
      {"no description gives an empty organisation",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "country:      AU\n",
       true,
       {"1.2.3.0", "1.2.3.255", "", "", "AU"}},
      {"an HZ description gives way to the next plain one",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "descr:        ~{VPQE~}\n"
       "descr:        China Example\n"
       "descr:        Beijing\n",
       true,
       {"1.2.3.0", "1.2.3.255", "China Example", "China Example", ""}},
      {"HZ descriptions alone leave the last of them",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "descr:        ~{VPQE~}\n"
       "descr:        ~{1175~}\n",
       true,
       {"1.2.3.0", "1.2.3.255", "~{1175~}", "~{1175~}", ""}},
      {"an empty description gives way to the next one",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "descr:\n"
       "descr:        \n"
       "descr:        Second\n",
       true,
       {"1.2.3.0", "1.2.3.255", "Second", "Second", ""}},
      {"double quotes are removed",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "descr:        \"Quoted\" Networks\n",
       true,
       {"1.2.3.0", "1.2.3.255", "Quoted Networks", "Quoted Networks", ""}},
      {"descr: without a blank after the colon is no description",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "descr:Glued\n",
       true,
       {"1.2.3.0", "1.2.3.255", "", "", ""}},
      {"the value starts at column 10 whatever stands before it",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "descr: ABCDEF\n",
       true,
       {"1.2.3.0", "1.2.3.255", "CDEF", "CDEF", ""}},
      {"source: closes the object",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "country:      AU\n"
       "source:       APNIC\n"
       "descr:        After the end\n"
       "country:      NZ\n",
       true,
       {"1.2.3.0", "1.2.3.255", "", "", "AU"}},
      {"without source: the object runs to the last line, the last country wins",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "descr:        First\n"
       "country:      AU\n"
       "\n"
       "role:         Someone\n"
       "country:      nz\n",
       true,
       {"1.2.3.0", "1.2.3.255", "First", "First", "NZ"}},
      {"a second object is never read",
       "inetnum:      1.2.0.0 - 1.2.255.255\n"
       "descr:        Outer\n"
       "source:       APNIC\n"
       "\n"
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "descr:        Inner\n"
       "country:      KR\n",
       true,
       {"1.2.0.0", "1.2.255.255", "Outer", "Outer", ""}},
      {"a placeholder value must match as a whole",
       "inetnum:      1.2.3.0 - 1.2.3.255\n"
       "descr:        Not allocated by APNIC.\n",
       true,
       {"1.2.3.0", "1.2.3.255", "Not allocated by APNIC.", "Not allocated by APNIC.", ""}},
      {"a placeholder refuses the object; its range stays stored",
       "inetnum:      210.0.0.0 - 210.255.255.255\n"
       "descr:        Not allocated by APNIC\n"
       "country:      AU\n",
       false,
       {"210.0.0.0", "210.255.255.255", "", "", ""}},
      {"a placeholder after the organisation still refuses, keeping what was read",
       "inetnum:      202.0.0.0 - 202.255.255.255\n"
       "descr:        Some Registry\n"
       "country:      jp\n"
       "descr:        Japan Network Information Center\n",
       false,
       {"202.0.0.0", "202.255.255.255", "Some Registry", "", "JP"}},
      {"a refused first object is not replaced by a later one",
       "inetnum:      27.0.0.0 - 27.255.255.255\n"
       "descr:          Early registration addresses  \n"
       "source:       APNIC\n"
       "\n"
       "inetnum:      27.80.0.0 - 27.95.255.255\n"
       "descr:        KDDI\n",
       false,
       {"27.0.0.0", "27.255.255.255", "", "", ""}},
      {"no inetnum object",
       "person:       Someone\n"
       "country:      AU\n",
       false,
       {"", "", "", "", ""}},
  };
  for (const ApnicCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartLookup("1.2.3.4");
    session_.trace.clear();
    SetReplyText(std::string(kHeader) + c.reply);
    EXPECT_EQ(detail::Get_APNIC(session_), c.accepted);
    EXPECT_EQ(CurrentResults(), c.results);
    EXPECT_EQ(detail::EncodeUtf8(detail::Results().strLogIP), "1.2.3.4");
    std::vector<std::string> trace;
    if (c.accepted) {
      trace.push_back("1.2.3.4:(" + c.results.start + "-" + c.results.end + ") " +
                      c.results.org_jp + " (" + c.results.country + ")");
    }
    EXPECT_EQ(session_.TraceUtf8(), trace);
  }
}

TEST_F(ApnicTest, EveryPlaceholderValueRefuses) {
  for (const char* value : {"Not allocated by APNIC", "This network range is not allocated to APNIC.",
                            "Japan Network Information Center", "Root inetnum object",
                            "Early registration addresses"}) {
    SCOPED_TRACE(value);
    SetReplyText(std::string(kHeader) + "inetnum:      1.0.0.0 - 1.255.255.255\n" +
                 "descr:        " + value + "   \n");
    EXPECT_FALSE(detail::Get_APNIC(session_));
  }
}

TEST_F(ApnicTest, HeadsOnTheFirstTwoLinesAreNotRead) {
  SetReplyLines({"inetnum:      1.2.3.0 - 1.2.3.255", "inetnum:      1.2.3.0 - 1.2.3.255",
                 "descr:        Example"});
  EXPECT_FALSE(detail::Get_APNIC(session_));
  EXPECT_EQ(CurrentResults(), (ResultSnapshot{"", "", "", "", ""}));
}

TEST_F(ApnicTest, HeadEmptiesEarlierOrganisationButKeepsCountry) {
  detail::Results().strOrgJP = u"NET-HANDLE-FROM-ELSEWHERE";
  detail::Results().strCountry = u"US";
  SetReplyText(std::string(kHeader) + "inetnum:      1.2.3.0 - 1.2.3.255\n");
  EXPECT_TRUE(detail::Get_APNIC(session_));
  EXPECT_EQ(CurrentResults(), (ResultSnapshot{"1.2.3.0", "1.2.3.255", "", "", "US"}));
}

TEST_F(ApnicTest, WithoutFileLogNothingIsTraced) {
  RecordingSession quiet({}, false);
  SetReplyText(std::string(kHeader) + "inetnum:      1.2.3.0 - 1.2.3.255\n");
  EXPECT_TRUE(detail::Get_APNIC(quiet));
  EXPECT_TRUE(quiet.trace.empty());
}

// Today APNIC answers every address it does not manage with one object for
// the whole IPv4 space; it must not become the answer.
TEST_F(ApnicTest, WholeSpacePlaceholderIsRefusedAtItsHead) {
  StartLookup("104.224.36.20");
  SetReplyText(std::string(kHeader) +
               "% Information related to '0.0.0.0 - 255.255.255.255'\n"
               "\n"
               "inetnum:        0.0.0.0 - 255.255.255.255\n"
               "netname:        IANA-BLOCK\n"
               "descr:          General placeholder reference for all IPv4 addresses\n"
               "country:        AU\n"
               "admin-c:        AIC3-AP\n"
               "tech-c:         AIC3-AP\n"
               "status:         ALLOCATED PORTABLE\n"
               "mnt-by:         APNIC-HM\n"
               "source:         APNIC\n");
  EXPECT_FALSE(detail::Get_APNIC(session_));
  EXPECT_EQ(CurrentResults(), (ResultSnapshot{"0.0.0.0", "255.255.255.255", "", "", ""}));
  EXPECT_TRUE(session_.trace.empty());
}

TEST_F(ApnicTest, WholeSpaceHeadWithoutDashIsRefusedToo) {
  detail::Results().strOrgJP = u"earlier";
  SetReplyText(std::string(kHeader) + "inetnum:        0.0.0.0\n" + "descr:          Anything\n");
  EXPECT_FALSE(detail::Get_APNIC(session_));
  EXPECT_EQ(CurrentResults(), (ResultSnapshot{"0.0.0.0", "0.255.255.255", "", "", ""}));
}

TEST_F(ApnicTest, OldLayoutStartingElsewhereIsUnchanged) {
  // Objects that merely contain 0.0.0.0 somewhere else, or start with a
  // longer text, are read as before.
  const std::vector<ApnicCase> cases = {
      {"start 0.0.0.1",
       "inetnum:      0.0.0.1 - 0.255.255.255\n"
       "descr:        Odd\n",
       true,
       {"0.0.0.1", "0.255.255.255", "Odd", "Odd", ""}},
      {"start 10.0.0.0",
       "inetnum:      10.0.0.0 - 10.255.255.255\n"
       "descr:        Private\n",
       true,
       {"10.0.0.0", "10.255.255.255", "Private", "Private", ""}},
      {"old root object refused by its description, as before",
       "inetnum:      0.0.0.0 - 255.255.255.255\n"
       "descr:        Root inetnum object\n"
       "country:      AU\n",
       false,
       {"0.0.0.0", "255.255.255.255", "", "", ""}},
  };
  for (const ApnicCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartLookup("1.2.3.4");
    SetReplyText(std::string(kHeader) + c.reply);
    EXPECT_EQ(detail::Get_APNIC(session_), c.accepted);
    EXPECT_EQ(CurrentResults(), c.results);
  }
}

struct CaptureCase {
  const char* file;
  const char* asked;
  ResultSnapshot results;
};

TEST_F(ApnicTest, RealRepliesGiveTheirFirstObject) {
  const CaptureCase cases[] = {
      {"real/apnic/idx57905757211-101.203.70.90-jp-with-jpnic-mirror.txt", "101.203.70.90",
       {"101.203.64.0", "101.203.79.255", "BBIX, Inc.", "BBIX, Inc.", "JP"}},
      {"real/apnic/ipwhois-210.107.73.73-kr-with-krnic-mirror.txt", "210.107.73.73",
       {"210.107.0.0", "210.107.127.255", "DACOM Corp.", "DACOM Corp.", "KR"}},
      {"real/apnic/phpwhois-210.178.148.129-kornet-with-krnic-mirror.txt", "210.178.148.129",
       {"210.178.148.0", "210.178.151.255", "Korea Telecom", "Korea Telecom", "KR"}},
      {"real/apnic/phpwhois-218.165.121.114-hinet-with-twnic-mirror.txt", "218.165.121.114",
       {"218.160.0.0", "218.175.255.255", "Data Communication Business Group,",
        "Data Communication Business Group,", "TW"}},
  };
  for (const CaptureCase& c : cases) {
    SCOPED_TRACE(c.file);
    StartLookup(c.asked);
    session_.trace.clear();
    SetReplyText(ReadTestData(c.file));
    EXPECT_TRUE(detail::Get_APNIC(session_));
    EXPECT_EQ(CurrentResults(), c.results);
    EXPECT_EQ(session_.TraceUtf8(),
              std::vector<std::string>{std::string(c.asked) + ":(" + c.results.start + "-" +
                                       c.results.end + ") " + c.results.org_jp + " (" +
                                       c.results.country + ")"});
  }
}

}  // namespace
}  // namespace ardelink::testing
