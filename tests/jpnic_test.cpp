#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parsers/parsers.h"
#include "support/parser_run.h"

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

// The address field is read from column 22 on.
std::string AddressLine(const std::string& field) {
  // Columns count characters from 0, with each kana as one: "a. [IP" is 6, the ten kana make 16,
  // the bracket 17 and five blanks 22. Changing the blanks would cut into the field.
  return "a. [IPネットワークアドレス]     " + field + "\n";
}

std::string NetworkReply(const std::string& field, const std::string& rest = "") {
  return std::string(kBanner) + kNetworkInformation + AddressLine(field) + rest;
}

// The f. line supplies strOrgJP and the g. line strOrgName. The b. line is there to be passed
// over: no expectation contains EXAMPLE-NET.
constexpr const char* kNames =
    "b. [ネットワーク名]             EXAMPLE-NET\n"
    "f. [組織名]                     例示株式会社\n"
    "g. [Organization]               Example Co., Ltd.\n";

const auto kJpnic = [](detail::ParserSession& session) { return detail::Get_JPNIC(session); };

const std::string kAsked = SeededState().strReqIP;

// Even a reply without an answer sets strLogIP to the requested address; everything else must keep
// its seeded value.
Expected NothingHere(std::vector<std::string> trace = {}) {
  return {"-1", {.strLogIP = kAsked}, std::move(trace)};
}

// The longer message for this outcome goes into strErrMsg and differs by reply, so each case gives
// it as err_msg.
Expected UnknownForm() { return {"9", {.strLogIP = kAsked}, {"invalid data (other)" + kAsked}}; }

// A found network: range, the names the reply gives (none: they stay as
// they were), "JP", and the result line.
Expected Found(const std::string& start, const std::string& end,
               std::optional<std::string> org_jp = std::nullopt,
               std::optional<std::string> org_name = std::nullopt) {
  // The result line prints the stored Japanese name, so without a name in the reply it shows the
  // one that was there before.
  const std::string shown = org_jp.value_or(SeededState().strOrgJP);
  return {"1",
          {.strLogIP = kAsked,
           .strRangeStart = start,
           .strRangeEnd = end,
           .strOrgJP = org_jp,
           .strOrgName = org_name,
           .strCountry = "JP"},
          {kAsked + ":(" + start + "-" + end + ") " + shown + " (JP)"}};
}

struct JpnicCase {
  const char* name;
  std::string reply;
  Expected expected;
  std::optional<std::string> err_msg = std::nullopt;  // none: left as it was
};

void ExpectReplies(const std::vector<JpnicCase>& cases) {
  for (const JpnicCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetReplyText(c.reply);
    // The message is the one item the shared expectations do not cover.
    StateTexts before = SeededState();
    // The expected message is written into the baseline, not into the changes. A case without
    // err_msg thereby also checks that the seeded message survives.
    if (c.err_msg) before.strErrMsg = *c.err_msg;
    ExpectRun(RunParser(kJpnic), c.expected, before);
  }
}

TEST(JpnicParser, RepliesWithoutAnAnswer) {
  const std::string banner(kBanner);
  ExpectReplies({
      {"five lines", banner.substr(0, banner.size() - 1), NothingHere()},
      {"help reply, even with a network on line 5",
       "   <JPNIC WHOIS HELP>   \n\n\n\n\n" + std::string(kNetworkInformation) +
           AddressLine("192.168.0.0/24"),
       NothingHere()},
      {"no match", banner + "No match!!\n", NothingHere()},
      {"no match, Japanese", banner + "該当するデータがありません。\n", NothingHere()},
      {"a no-match line with a trailing blank is a range list without a range",
       banner + "No match!! \n\n\n\n", UnknownForm(),
       "Invalid data JPNIC (Other) \"\" (Request IP:" + kAsked + ")"},
      {"address line without its marker",
       banner + kNetworkInformation + "a. [Network Number]             202.218.223.128/25\n" +
           kNames,
       NothingHere({"Invalid data JPNIC \"a. [Network Number]             202.218.223.128/25\" "
                    "(Request IP:" +
                    kAsked + ")"})},
      {"CIDR block that does not convert: nothing stored, names not read",
       NetworkReply("1.2.3.4/33", kNames), NothingHere()},
  });
}

TEST(JpnicParser, NetworkInformationInItsThreeNotations) {
  ExpectReplies({
      {"CIDR block", NetworkReply("192.41.192.0/24", kNames),
       Found("192.41.192.0", "192.41.192.255", "例示株式会社", "Example Co., Ltd.")},
      {"range: trimmed start, end through the network-address rule",
       NetworkReply("192.168.0.0 - 192.168.3.0", kNames),
       Found("192.168.0.0", "192.168.3.255", "例示株式会社", "Example Co., Ltd.")},
      {"range with its end written out", NetworkReply("10.1.0.0-10.1.255.255"),
       Found("10.1.0.0", "10.1.255.255")},
      {"single network address", NetworkReply("202.0.0.0", kNames),
       Found("202.0.0.0", "202.255.255.255", "例示株式会社", "Example Co., Ltd.")},
      {"a dash before column 22 is not seen",
       std::string(kBanner) + kNetworkInformation + "x-[IPネットワークアドレス]      10.0.0.0\n",
       Found("10.0.0.0", "10.255.255.255")},
      {"markers are found without regard to case",
       std::string(kBanner) + kNetworkInformation + "a. [ipネットワークアドレス]     1.2.3.0\n" +
           "g. [ORGANIZATION]               Upper Case Inc.\n",
       Found("1.2.3.0", "1.2.3.255", std::nullopt, "Upper Case Inc.")},
      {"the last organisation lines win",
       NetworkReply("1.2.3.0", std::string(kNames) + "f. [組織名]      後の名前  \n" +
                                   "[organization] Later Name\n"),
       Found("1.2.3.0", "1.2.3.255", "後の名前", "Later Name")},
  });
}

// The captures hold only the network part, so the banner is put in front to bring their lines to
// the positions the parser reads.
TEST(JpnicParser, RealJapaneseRepliesAroundTheCapturedFragments) {
  ExpectReplies({
      {"assignment",
       std::string(kBanner) + ReadTestData("real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.txt"),
       Found("192.41.192.0", "192.41.192.255", "社団法人 日本ネットワークインフォメーションセンター",
             "Japan Network Information Center")},
      {"allocation",
       std::string(kBanner) +
           ReadTestData("real/jpnic/whoisclientnet-27.80.0.0-ja-allocation-fragment.txt"),
       Found("27.80.0.0", "27.95.255.255", "KDDI株式会社", "KDDI CORPORATION")},
  });
}

// The capture goes in without kBanner, as a whole reply. Its English labels lack the Japanese
// markers, so it falls through to the range-list reading and fails there.
TEST(JpnicParser, EnglishReplyIsAnUnknownForm) {
  ExpectReplies({
      {"English reply",
       ReadTestData("real/jpnic/idx57905757211-202.218.223.232-english-with-less-specific.txt"),
       UnknownForm(),
       "Invalid data JPNIC (Other) \"g. [Organization]               Impress Holdings, Inc.\" "
       "(Request IP:" +
           kAsked + ")"},
  });
}

TEST(JpnicParser, RelatedRangesGoToTheTraceOnly) {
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
  // A /26 holds 64 addresses, so the end is 192.168.1.63. None of the related ranges below may
  // replace this range or these names.
  Expected expected =
      Found("192.168.1.0", "192.168.1.63", "例示株式会社", "Example Co., Ltd.");
  // Related lines come before the result line and start with their own range's first address, not
  // with the requested one. The name is normally what stands before a parenthesis: a line without
  // one is kept whole, and "(X)" leaves an empty name. The two kana lines pin a difference: the
  // half-width name is cut at its first parenthesis, the full-width one only at the later. The
  // last two ranges each lack one bracket and are still read.
  expected.trace.insert(
      expected.trace.begin(),
      {
          "192.168.0.0:(192.168.0.0-192.168.255.255) 日本ネットワークインフォメーションセンター (JP)",
          "192.168.1.0:(192.168.1.0-192.168.1.255) 株式会社例 (JP)",
          "10.0.0.0:(10.0.0.0-10.0.255.255) Example Networks (JP)",
          "10.1.0.0:(10.1.0.0-10.1.0.255) ｱ (JP)",
          "10.2.0.0:(10.2.0.0-10.2.0.255) ア(1)イウ (JP)",
          "10.3.0.0:(10.3.0.0-10.3.0.255) IDC Frontier Inc. (JP)",
          "10.4.0.0:(10.4.0.0-10.4.0.255)  (JP)",
      });
  ExpectReplies({{"related ranges", NetworkReply("192.168.1.0/26", kNames + related), expected}});

  // With the file log off the outcome stays the same, but neither the related ranges nor the
  // result line may be traced.
  RecordingSession quiet({}, false);
  CopyFixtureInto(quiet);
  EXPECT_EQ(detail::Get_JPNIC(quiet), detail::JpnicOutcome::kFound);
  EXPECT_TRUE(quiet.trace.empty());
}

TEST(JpnicParser, RangeListReplies) {
  const std::string banner(kBanner);
  const std::string ntt =
      "日本電信電話株式会社 (Nippon Telegraph and Telephone Corporation (NTT))\n";
  // The English name runs from the first parenthesis to the line's end minus one character, so the
  // inner "(NTT)" keeps its bracket.
  const std::string ntt_english = "Nippon Telegraph and Telephone Corporation (NTT)";
  ExpectReplies({
      {"range on line 6, names on line 5", banner + ntt + "    [129.60.0.0 <-> 129.60.255.255]\n",
       Found("129.60.0.0", "129.60.255.255", "日本電信電話株式会社", ntt_english)},
      {"range on line 8, names on line 7",
       banner + "検索結果\n----------\n" + ntt + "    [  129.60.1.0 <-> 129.60.1.255  ]   NTT-NET\n",
       Found("129.60.1.0", "129.60.1.255", "日本電信電話株式会社", ntt_english)},
      {"no range on line 6 or line 8",
       banner + ntt + "a\nb\n    [129.60.0.0 - 129.60.255.255]\n" +
           "    [129.60.0.0 <-> 129.60.255.255]\n",
       UnknownForm(),
       "Invalid data JPNIC (Other) \"    [129.60.0.0 - 129.60.255.255]\" (Request IP:" + kAsked +
           ")"},
      {"the English name is not trimmed and loses the line's last character",
       banner + "例 ( Example )x\n[1.0.0.0 <-> 1.0.0.255]\n",
       Found("1.0.0.0", "1.0.0.255", "例", " Example )")},
      {"an organisation line without a parenthesis is both names",
       banner + "  Example Only  \n[1.0.0.0 <-> 1.0.0.255]\n",
       Found("1.0.0.0", "1.0.0.255", "Example Only", "Example Only")},
      {"a parenthesis in column 1 only does not split",
       banner + "(Example)\n[1.0.0.0 <-> 1.0.0.255]\n",
       Found("1.0.0.0", "1.0.0.255", "(Example)", "(Example)")},
      {"a parenthesis as the last character leaves the English name empty",
       banner + "例 (\n[1.0.0.0 <-> 1.0.0.255]\n", Found("1.0.0.0", "1.0.0.255", "例", "")},
      {"a range without its closing bracket runs to the line's end",
       banner + "例 (Ex)\n   1.0.0.0 <-> 1.0.0.255  \n", Found("1.0.0.0", "1.0.0.255", "例", "Ex")},
  });
}

TEST(JpnicParser, BusyReplyWaitsThenAsksAgain) {
  Settings settings;
  // Short enough to keep the test quick, yet long enough to measure below.
  settings.jpnic_busy_wait = std::chrono::milliseconds(20);
  for (bool file_log : {true, false}) {
    SCOPED_TRACE(file_log);
    RecordingSession session(settings, file_log);
    SetState(SeededState(), session);
    // The reply also carries a valid address line, which shows that the busy notice is acted on
    // first and no range is stored.
    SetReplyText(session, std::string(kBanner) + "短時間に多数の問い合わせがありました。\n" +
                              AddressLine("1.2.3.0/24"));
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(detail::Get_JPNIC(session), detail::JpnicOutcome::kBusy);
    // The parser itself waits before it returns kBusy, so the elapsed time must be at least the
    // configured 20 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
    EXPECT_EQ(CurrentState(session), Changed(SeededState(), {.strLogIP = kAsked}));
    std::vector<std::string> trace;
    if (file_log) trace.push_back("JPNIC is Busy Retry to " + kAsked);
    EXPECT_EQ(session.TraceUtf8(), trace);
  }
}

}  // namespace
}  // namespace ardelink::testing
