#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "parsers/parsers.h"
#include "result_snapshot.h"
#include "support/recording_session.h"
#include "support/reply_fixture.h"

namespace ardelink::testing {
namespace {

// Lines 0 to 4 of every reply: the registry's banner and an empty line.
constexpr const char* kBanner =
    "[ JPNIC database provides information regarding IP address and ASN. Its use   ]\n"
    "[ is restricted to network administration purposes. For further information,  ]\n"
    "[ use 'whois -h whois.nic.ad.jp help'. To only display English output,        ]\n"
    "[ add '/e' at the end of command, e.g. 'whois -h whois.nic.ad.jp xxx/e'.      ]\n"
    "\n";

constexpr const char* kNetworkInformation = "Network Information: [ネットワーク情報]\n";

// The address field starts at column 22.
std::string AddressLine(const std::string& field) {
  return "a. [IPネットワークアドレス]     " + field + "\n";
}

std::string NetworkReply(const std::string& field, const std::string& rest = "") {
  return std::string(kBanner) + kNetworkInformation + AddressLine(field) + rest;
}

constexpr const char* kNames =
    "b. [ネットワーク名]             EXAMPLE-NET\n"
    "f. [組織名]                     例示株式会社\n"
    "g. [Organization]               Example Co., Ltd.\n";

const ResultSnapshot kNothing{"", "", "", "", ""};

struct JpnicCase {
  const char* name;
  std::string reply;
  int code;
  ResultSnapshot results;
  std::vector<std::string> trace;
  std::string err_msg;
};

class JpnicTest : public ::testing::Test {
 protected:
  void SetUp() override { StartLookup("1.2.3.4"); }

  void Check(const std::vector<JpnicCase>& cases) {
    for (const JpnicCase& c : cases) {
      SCOPED_TRACE(c.name);
      StartLookup("1.2.3.4");
      session_.trace.clear();
      SetReplyText(c.reply);
      EXPECT_EQ(detail::Get_JPNIC(session_), c.code);
      EXPECT_EQ(CurrentResults(), c.results);
      EXPECT_EQ(session_.TraceUtf8(), c.trace);
      EXPECT_EQ(detail::EncodeUtf8(detail::Results().strErrMsg), c.err_msg);
      EXPECT_EQ(detail::EncodeUtf8(detail::Results().strLogIP), "1.2.3.4");
    }
  }

  RecordingSession session_{Settings{}, true};
};

TEST_F(JpnicTest, RepliesWithoutAnAnswer) {
  Check({
      {"five lines", std::string(kBanner).substr(0, std::string(kBanner).size() - 1), -1, kNothing,
       {}, ""},
      {"help reply, even with a network on line 5",
       "   <JPNIC WHOIS HELP>   \n\n\n\n\n" + std::string(kNetworkInformation) +
           AddressLine("192.168.0.0/24"),
       -1, kNothing, {}, ""},
      {"no match", std::string(kBanner) + "No match!!\n", -1, kNothing, {}, ""},
      {"no match, Japanese", std::string(kBanner) + "該当するデータがありません。\n", -1,
       kNothing, {}, ""},
      {"a no-match line with a trailing blank is a range list without a range",
       std::string(kBanner) + "No match!! \n\n\n\n", 9, kNothing,
       {"invalid data (other)1.2.3.4"},
       "Invalid data JPNIC (Other) \"\" (Request IP:1.2.3.4)"},
      {"address line without its marker",
       std::string(kBanner) + kNetworkInformation +
           "a. [Network Number]             202.218.223.128/25\n" + kNames,
       -1, kNothing,
       {"Invalid data JPNIC \"a. [Network Number]             202.218.223.128/25\" "
        "(Request IP:1.2.3.4)"},
       ""},
      {"CIDR block that does not convert: nothing stored, names not read",
       NetworkReply("1.2.3.4/33", kNames), -1, kNothing, {}, ""},
  });
}

TEST_F(JpnicTest, NetworkInformationInItsThreeNotations) {
  Check({
      {"CIDR block", NetworkReply("192.41.192.0/24", kNames), 1,
       {"192.41.192.0", "192.41.192.255", "例示株式会社", "Example Co., Ltd.", "JP"},
       {"1.2.3.4:(192.41.192.0-192.41.192.255) 例示株式会社 (JP)"}, ""},
      {"range: trimmed start, end through the network-address rule",
       NetworkReply("192.168.0.0 - 192.168.3.0", kNames), 1,
       {"192.168.0.0", "192.168.3.255", "例示株式会社", "Example Co., Ltd.", "JP"},
       {"1.2.3.4:(192.168.0.0-192.168.3.255) 例示株式会社 (JP)"}, ""},
      {"range with its end written out", NetworkReply("10.1.0.0-10.1.255.255"), 1,
       {"10.1.0.0", "10.1.255.255", "", "", "JP"}, {"1.2.3.4:(10.1.0.0-10.1.255.255)  (JP)"},
       ""},
      {"single network address", NetworkReply("202.0.0.0", kNames), 1,
       {"202.0.0.0", "202.255.255.255", "例示株式会社", "Example Co., Ltd.", "JP"},
       {"1.2.3.4:(202.0.0.0-202.255.255.255) 例示株式会社 (JP)"}, ""},
      {"a dash before column 22 is not seen",
       std::string(kBanner) + kNetworkInformation + "x-[IPネットワークアドレス]      10.0.0.0\n",
       1, {"10.0.0.0", "10.255.255.255", "", "", "JP"},
       {"1.2.3.4:(10.0.0.0-10.255.255.255)  (JP)"}, ""},
      {"markers are found without regard to case",
       std::string(kBanner) + kNetworkInformation + "a. [ipネットワークアドレス]     1.2.3.0\n" +
           "g. [ORGANIZATION]               Upper Case Inc.\n",
       1, {"1.2.3.0", "1.2.3.255", "", "Upper Case Inc.", "JP"},
       {"1.2.3.4:(1.2.3.0-1.2.3.255)  (JP)"}, ""},
      {"the last organisation lines win",
       NetworkReply("1.2.3.0", std::string(kNames) + "f. [組織名]      後の名前  \n" +
                                   "[organization] Later Name\n"),
       1, {"1.2.3.0", "1.2.3.255", "後の名前", "Later Name", "JP"},
       {"1.2.3.4:(1.2.3.0-1.2.3.255) 後の名前 (JP)"}, ""},
  });
}

TEST_F(JpnicTest, NamesStayAsTheyWereWhenTheReplyHasNone) {
  detail::Results().strOrgJP = u"前の名前";
  detail::Results().strOrgName = u"Earlier";
  SetReplyText(NetworkReply("1.2.3.0/24"));
  EXPECT_EQ(detail::Get_JPNIC(session_), 1);
  EXPECT_EQ(CurrentResults(), (ResultSnapshot{"1.2.3.0", "1.2.3.255", "前の名前", "Earlier", "JP"}));
}

TEST_F(JpnicTest, RealJapaneseRepliesAroundTheCapturedFragments) {
  struct Capture {
    const char* file;
    ResultSnapshot results;
  };
  const Capture captures[] = {
      {"real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.txt",
       {"192.41.192.0", "192.41.192.255", "社団法人 日本ネットワークインフォメーションセンター",
        "Japan Network Information Center", "JP"}},
      {"real/jpnic/whoisclientnet-27.80.0.0-ja-allocation-fragment.txt",
       {"27.80.0.0", "27.95.255.255", "KDDI株式会社", "KDDI CORPORATION", "JP"}},
  };
  for (const Capture& c : captures) {
    SCOPED_TRACE(c.file);
    StartLookup("1.2.3.4");
    session_.trace.clear();
    SetReplyText(std::string(kBanner) + ReadTestData(c.file));
    EXPECT_EQ(detail::Get_JPNIC(session_), 1);
    EXPECT_EQ(CurrentResults(), c.results);
    EXPECT_EQ(session_.TraceUtf8(),
              std::vector<std::string>{"1.2.3.4:(" + c.results.start + "-" + c.results.end +
                                       ") " + c.results.org_jp + " (JP)"});
  }
}

TEST_F(JpnicTest, EnglishReplyIsAnUnknownForm) {
  StartLookup("202.218.223.232");
  SetReplyText(
      ReadTestData("real/jpnic/idx57905757211-202.218.223.232-english-with-less-specific.txt"));
  EXPECT_EQ(detail::Get_JPNIC(session_), 9);
  EXPECT_EQ(CurrentResults(), kNothing);
  EXPECT_EQ(session_.TraceUtf8(), std::vector<std::string>{"invalid data (other)202.218.223.232"});
  EXPECT_EQ(detail::EncodeUtf8(detail::Results().strErrMsg),
            "Invalid data JPNIC (Other) \"g. [Organization]               Impress Holdings, "
            "Inc.\" (Request IP:202.218.223.232)");
}

TEST_F(JpnicTest, RelatedRangesGoToTheTraceOnly) {
  const std::string related =
      "上位情報\n"
      "----------\n"
      "日本ネットワークインフォメーションセンター (Japan Network Information Center)\n"
      "     [割り振り]            [192.168.0.0 <-> 192.168.255.255]\n"
      "株式会社例 (Example Co. (Tokyo))\n"
      "     [割り当て]            [192.168.1.0 <-> 192.168.1.255]\n"
      "Example Networks (EXNET)\n"
      "                          [10.0.0.0 <-> 10.0.255.255]\n"
      "ｱ(1)ｲｳ (2)\n"
      "                          [10.1.0.0 <-> 10.1.0.255]\n"
      "ア(1)イウ (2)\n"
      "                          [10.2.0.0 <-> 10.2.0.255]\n"
      "IDC Frontier Inc.\n"
      "                          [10.3.0.0 <-> 10.3.0.255\n"
      "(X)\n"
      "10.4.0.0 <-> 10.4.0.255]\n";
  SetReplyText(NetworkReply("192.168.1.0/26", std::string(kNames) + related));
  EXPECT_EQ(detail::Get_JPNIC(session_), 1);
  EXPECT_EQ(CurrentResults(), (ResultSnapshot{"192.168.1.0", "192.168.1.63", "例示株式会社",
                                              "Example Co., Ltd.", "JP"}));
  EXPECT_EQ(session_.TraceUtf8(),
            (std::vector<std::string>{
                "192.168.0.0:(192.168.0.0-192.168.255.255) 日本ネットワークインフォメーションセンター (JP)",
                "192.168.1.0:(192.168.1.0-192.168.1.255) 株式会社例 (JP)",
                "10.0.0.0:(10.0.0.0-10.0.255.255) Example Networks (JP)",
                "10.1.0.0:(10.1.0.0-10.1.0.255) ｱ (JP)",
                "10.2.0.0:(10.2.0.0-10.2.0.255) ア(1)イウ (JP)",
                "10.3.0.0:(10.3.0.0-10.3.0.255) IDC Frontier Inc. (JP)",
                "10.4.0.0:(10.4.0.0-10.4.0.255)  (JP)",
                "1.2.3.4:(192.168.1.0-192.168.1.63) 例示株式会社 (JP)",
            }));

  RecordingSession quiet({}, false);
  EXPECT_EQ(detail::Get_JPNIC(quiet), 1);
  EXPECT_TRUE(quiet.trace.empty());
}

TEST_F(JpnicTest, RangeListReplies) {
  const std::string ntt = "日本電信電話株式会社 (Nippon Telegraph and Telephone Corporation (NTT))\n";
  Check({
      {"range on line 6, names on line 5",
       std::string(kBanner) + ntt + "    [129.60.0.0 <-> 129.60.255.255]\n", 1,
       {"129.60.0.0", "129.60.255.255", "日本電信電話株式会社",
        "Nippon Telegraph and Telephone Corporation (NTT)", "JP"},
       {"1.2.3.4:(129.60.0.0-129.60.255.255) 日本電信電話株式会社 (JP)"}, ""},
      {"range on line 8, names on line 7",
       std::string(kBanner) + "検索結果\n----------\n" + ntt +
           "    [  129.60.1.0 <-> 129.60.1.255  ]   NTT-NET\n",
       1,
       {"129.60.1.0", "129.60.1.255", "日本電信電話株式会社",
        "Nippon Telegraph and Telephone Corporation (NTT)", "JP"},
       {"1.2.3.4:(129.60.1.0-129.60.1.255) 日本電信電話株式会社 (JP)"}, ""},
      {"no range on line 6 or line 8",
       std::string(kBanner) + ntt + "a\nb\n    [129.60.0.0 - 129.60.255.255]\n" +
           "    [129.60.0.0 <-> 129.60.255.255]\n",
       9, kNothing, {"invalid data (other)1.2.3.4"},
       "Invalid data JPNIC (Other) \"    [129.60.0.0 - 129.60.255.255]\" (Request IP:1.2.3.4)"},
      {"the English name is not trimmed and loses the line's last character",
       std::string(kBanner) + "例 ( Example )x\n[1.0.0.0 <-> 1.0.0.255]\n", 1,
       {"1.0.0.0", "1.0.0.255", "例", " Example )", "JP"},
       {"1.2.3.4:(1.0.0.0-1.0.0.255) 例 (JP)"}, ""},
      {"an organisation line without a parenthesis is both names",
       std::string(kBanner) + "  Example Only  \n[1.0.0.0 <-> 1.0.0.255]\n", 1,
       {"1.0.0.0", "1.0.0.255", "Example Only", "Example Only", "JP"},
       {"1.2.3.4:(1.0.0.0-1.0.0.255) Example Only (JP)"}, ""},
      {"a parenthesis in column 1 only does not split",
       std::string(kBanner) + "(Example)\n[1.0.0.0 <-> 1.0.0.255]\n", 1,
       {"1.0.0.0", "1.0.0.255", "(Example)", "(Example)", "JP"},
       {"1.2.3.4:(1.0.0.0-1.0.0.255) (Example) (JP)"}, ""},
      {"a parenthesis as the last character leaves the English name empty",
       std::string(kBanner) + "例 (\n[1.0.0.0 <-> 1.0.0.255]\n", 1,
       {"1.0.0.0", "1.0.0.255", "例", "", "JP"}, {"1.2.3.4:(1.0.0.0-1.0.0.255) 例 (JP)"}, ""},
      {"a range without its closing bracket runs to the line's end",
       std::string(kBanner) + "例 (Ex)\n   1.0.0.0 <-> 1.0.0.255  \n", 1,
       {"1.0.0.0", "1.0.0.255", "例", "Ex", "JP"}, {"1.2.3.4:(1.0.0.0-1.0.0.255) 例 (JP)"}, ""},
  });
}

TEST_F(JpnicTest, BusyReplyWaitsThenAsksAgain) {
  Settings settings;
  settings.jpnic_busy_wait = std::chrono::milliseconds(20);
  for (bool file_log : {true, false}) {
    SCOPED_TRACE(file_log);
    RecordingSession session(settings, file_log);
    StartLookup("1.2.3.4");
    SetReplyText(std::string(kBanner) + "短時間に多数の問い合わせがありました。\n" +
                 AddressLine("1.2.3.0/24"));
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(detail::Get_JPNIC(session), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
    EXPECT_EQ(CurrentResults(), kNothing);
    std::vector<std::string> trace;
    if (file_log) trace.push_back("JPNIC is Busy Retry to 1.2.3.4");
    EXPECT_EQ(session.TraceUtf8(), trace);
  }
}

}  // namespace
}  // namespace ardelink::testing
