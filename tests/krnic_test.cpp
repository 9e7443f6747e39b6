#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "parsers/parsers.h"
#include "result_snapshot.h"
#include "support/fake_whois_server.h"
#include "support/recording_session.h"
#include "support/reply_fixture.h"
#include "transport/socket_events.h"

namespace ardelink::testing {
namespace {

const ResultSnapshot kNothing{"", "", "", "", ""};

struct KrnicCase {
  const char* name;
  std::string reply;
  bool accepted;
  ResultSnapshot results;
};

class KrnicTest : public ::testing::Test {
 protected:
  void SetUp() override { StartLookup("1.2.3.4"); }

  void Check(const std::vector<KrnicCase>& cases) {
    for (const KrnicCase& c : cases) {
      SCOPED_TRACE(c.name);
      StartLookup("1.2.3.4");
      session_.trace.clear();
      SetReplyText(c.reply);
      EXPECT_EQ(detail::Get_KRNIC(session_), c.accepted);
      EXPECT_EQ(CurrentResults(), c.results);
      EXPECT_EQ(detail::EncodeUtf8(detail::Results().strLogIP), "1.2.3.4");
      std::vector<std::string> trace;
      if (c.accepted) {
        trace.push_back("1.2.3.4:(" + c.results.start + "-" + c.results.end + ") " +
                        c.results.org_jp + " (KR)");
      }
      EXPECT_EQ(session_.TraceUtf8(), trace);
    }
  }

  RecordingSession session_;
};

TEST_F(KrnicTest, RepliesThatNameARange) {
  Check({
      {"range as written",
       "IP Address         : 211.222.66.128 - 211.222.66.255\n"
       "Connect ISP Name   : KORNET\n",
       true, {"211.222.66.128", "211.222.66.255", "KORNET", "KORNET", "KR"}},
      {"network address: end through the network-address rule",
       "IP Address         : 211.42.90.0\n"
       "Org Name           : Example School\n",
       true, {"211.42.90.0", "211.42.90.255", "Example School", "Example School", "KR"}},
      {"the last address line wins",
       "IP Address         : 1.0.0.0-1.0.0.255\n"
       "IP Address         : 1.2.3.0-1.2.3.127\n",
       true, {"1.2.3.0", "1.2.3.127", "", "", "KR"}},
      {"a provider line after the first Org Name overwrites it, without quotes",
       "IP Address         : 1.2.3.0-1.2.3.127\n"
       "Org Name           : First Org\n"
       "Org Name           : Second Org\n"
       "Connect ISP Name   : \"Quoted\" ISP\n",
       true, {"1.2.3.0", "1.2.3.127", "Quoted ISP", "Quoted ISP", "KR"}},
      {"only the first Org Name with a colon counts",
       "IP Address         : 1.2.3.0-1.2.3.127\n"
       "Connect ISP Name   : ISP\n"
       "Org Name           no colon here\n"
       "Org Name           : \"Holder\"  \n"
       "Org Name           : Contact\n",
       true, {"1.2.3.0", "1.2.3.127", "Holder", "Holder", "KR"}},
      {"a provider line without a colon names nothing",
       "IP Address         : 1.2.3.0-1.2.3.127\n"
       "Connect ISP Name     KORNET\n",
       true, {"1.2.3.0", "1.2.3.127", "", "", "KR"}},
      {"the first mail line ends the scan",
       "IP Address         : 1.2.3.0-1.2.3.127\n"
       "E-Mail             : someone@example.kr\n"
       "Org Name           : Too Late\n"
       "IP Address         : 9.9.9.0-9.9.9.255\n",
       true, {"1.2.3.0", "1.2.3.127", "", "", "KR"}},
      {"a mail marker needs its blank",
       "IP Address         : 1.2.3.0-1.2.3.127\n"
       "E-Mail:someone@example.kr\n"
       "Org Name           : Still Read\n",
       true, {"1.2.3.0", "1.2.3.127", "Still Read", "Still Read", "KR"}},
      {"a no-match line after a range ends the scan",
       "IP Address         : 1.2.3.0-1.2.3.127\n"
       "  No Match \n"
       "Org Name           : Not Read\n",
       true, {"1.2.3.0", "1.2.3.127", "", "", "KR"}},
      {"oldest real format",
       ReadTestData("real/krnic/idx76299059178-211.222.66.x-oldest-format-fragment.txt"), true,
       {"211.222.66.128", "211.222.66.255", "KORNET", "KORNET", "KR"}},
  });
}

TEST_F(KrnicTest, RepliesWithoutAnAnswer) {
  Check({
      {"empty reply", "", false, kNothing},
      {"no match first",
       "   No Match   \n"
       "IP Address         : 1.2.3.0-1.2.3.127\n",
       false, kNothing},
      {"nothing recognised", "query : 1.2.3.4\n\n# ENGLISH\n", false, kNothing},
      {"today's layout labels nothing that is recognised",
       ReadTestData("real/krnic/hugotime-61.255.108.136-kisa-utf8-2017.txt"), false, kNothing},
  });
}

TEST_F(KrnicTest, OrganisationOfTheCurrentReply) {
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
    EXPECT_EQ(detail::EncodeUtf8(detail::Get_KRORG()), c.org);
  }
}


// The 2005 layout names its network as "IPv4 Address", which is not read:
// the reply gives an organisation without a range.
constexpr const char* kSchoolReply =
    "real/krnic/idx56970272251-211.42.90.126-2005-english-web-copy.txt";

std::string HolderReply(const std::string& org) {
  return "[ Organization Information ]\n"
         "Org Name           : " +
         org + "\nE-Mail             : a@b.kr\n";
}

// The probe's exchanges need the socket notifications a lookup starts.
class KrnicProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartLookup("211.42.90.126");
    detail::HookWindow();
  }
  void TearDown() override { detail::UnhookWindow(); }

  // A session whose KRNIC server is a fake one (or a refusing port), with
  // short waits.
  static RecordingSession SessionFor(const std::string& host, std::uint16_t port) {
    Settings settings;
    settings.server(Registry::kKrnic) = {host, port};
    settings.wait_limit = std::chrono::milliseconds(100);
    settings.clock_tick = std::chrono::milliseconds(10);
    return RecordingSession(settings, true);
  }
  RecordingSession SessionFor(std::uint16_t port) { return SessionFor(server_.host(), port); }

  void ExpectRange(const std::string& start, const std::string& end, const std::string& org) {
    EXPECT_EQ(CurrentResults(), (ResultSnapshot{start, end, org, org, "KR"}));
  }

  FakeWhoisServer server_;
};

TEST_F(KrnicProbeTest, BothEndsOfTheBlockWithTheSameHolderWiden) {
  const std::string reply = ReadTestData(kSchoolReply);
  server_.AlwaysReply(Reply::Send(reply));
  RecordingSession session = SessionFor(server_.port());
  SetReplyText(reply);
  EXPECT_TRUE(detail::Get_KRNIC(session));
  ExpectRange("211.42.90.0", "211.42.90.255", "Goeun Elementary School");
  EXPECT_EQ(server_.RawQueries(),
            (std::vector<std::string>{"211.42.90.0\r\n", "211.42.90.255\r\n"}));
  ASSERT_FALSE(session.trace.empty());
  EXPECT_EQ(session.TraceUtf8().back(),
            "211.42.90.126:(211.42.90.0-211.42.90.255) Goeun Elementary School (KR)");
}

TEST_F(KrnicProbeTest, ADifferentHolderKeepsTheSingleAddress) {
  struct Case {
    const char* name;
    std::vector<Reply> replies;
    std::size_t queries;
  };
  const std::vector<Case> cases = {
      {"low end differs", {Reply::Send(HolderReply("Someone Else"))}, 1},
      {"high end differs",
       {Reply::Send(HolderReply("Goeun Elementary School")),
        Reply::Send(HolderReply("Someone Else"))},
       2},
      {"low end names nobody", {Reply::CloseSilently()}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWhoisServer server;
    server.Script(c.replies);
    RecordingSession session = SessionFor(server.host(), server.port());
    StartLookup("211.42.90.126");
    SetReplyText(ReadTestData(kSchoolReply));
    EXPECT_TRUE(detail::Get_KRNIC(session));
    ExpectRange("211.42.90.126", "211.42.90.126", "Goeun Elementary School");
    std::vector<std::string> expected_queries = {"211.42.90.0", "211.42.90.255"};
    expected_queries.resize(c.queries);
    EXPECT_EQ(server.Queries(), expected_queries);
    EXPECT_EQ(session.TraceUtf8().back(),
              "211.42.90.126:(211.42.90.126-211.42.90.126) Goeun Elementary School (KR)");
  }
}

TEST_F(KrnicProbeTest, QuotedNamesNeverMatch) {
  const std::string reply = HolderReply("\"Quoted\" Holder");
  server_.AlwaysReply(Reply::Send(reply));
  RecordingSession session = SessionFor(server_.port());
  SetReplyText(reply);
  EXPECT_TRUE(detail::Get_KRNIC(session));
  ExpectRange("211.42.90.126", "211.42.90.126", "Quoted Holder");
  EXPECT_EQ(server_.Queries(), std::vector<std::string>{"211.42.90.0"});
}

TEST_F(KrnicProbeTest, FailedConnectionEndsTheProbe) {
  RecordingSession session = SessionFor(RefusingPort(server_.host()));
  SetReplyText(ReadTestData(kSchoolReply));
  EXPECT_TRUE(detail::Get_KRNIC(session));
  ExpectRange("211.42.90.126", "211.42.90.126", "Goeun Elementary School");
  // The transport's failure line, then the result line.
  std::vector<std::string> trace = session.TraceUtf8();
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[1], "211.42.90.126:(211.42.90.126-211.42.90.126) Goeun Elementary School (KR)");
}

TEST_F(KrnicProbeTest, FailedQueryEndsTheProbe) {
  server_.AlwaysReply(Reply::NeverClose());
  RecordingSession session = SessionFor(server_.port());
  SetReplyText(ReadTestData(kSchoolReply));
  EXPECT_TRUE(detail::Get_KRNIC(session));
  ExpectRange("211.42.90.126", "211.42.90.126", "Goeun Elementary School");
  EXPECT_EQ(server_.ConnectionCount(), 1u);
  std::vector<std::string> trace = session.TraceUtf8();
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0], "send:Time out");
}

TEST_F(KrnicProbeTest, AnAddressWithoutDotsProbesItsBareEnds) {
  StartLookup("localhost");
  server_.AlwaysReply(Reply::Send(HolderReply("Holder")));
  RecordingSession session = SessionFor(server_.port());
  SetReplyText(HolderReply("Holder"));
  EXPECT_TRUE(detail::Get_KRNIC(session));
  EXPECT_EQ(CurrentResults(), (ResultSnapshot{"0", "255", "Holder", "Holder", "KR"}));
  EXPECT_EQ(server_.Queries(), (std::vector<std::string>{"0", "255"}));
}

}  // namespace
}  // namespace ardelink::testing
