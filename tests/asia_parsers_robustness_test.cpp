#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/parsers.h"
#include "support/fake_whois_server.h"
#include "support/parser_run.h"
#include "transport/socket_events.h"

namespace ardelink::testing {
namespace {

// Pieces that steer the parsers into their branches, mixed with noise.
constexpr std::array<std::string_view, 40> kTokens{
    "inetnum:", "descr: ", "country:", "source:", "IP Address", "Connect ISP Name", "Org Name",
    "E-Mail ", "No Match", "No match!!", "<JPNIC WHOIS HELP>", "Network Information: [ネットワーク情報]",
    "短時間に", "[IPネットワークアドレス]", "[組織名]", "[Organization]", " <-> ", "[", "]", "(", ")",
    "-", "/", ":", ".", " ", "   ", "0", "255", "10.0.0.0", "1.2.3.4/", "33", "\"", "~{", "日本",
    "ｱｲ", "\xe2\x80\x8b", "\xff", "0.0.0.0 - ", "該当するデータがありません。"};

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : engine_(seed) {}

  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }

  std::string Line() {
    std::string line;
    std::uint32_t pieces = Below(7);
    for (std::uint32_t i = 0; i < pieces; ++i) line += kTokens[Below(kTokens.size())];
    return line;
  }

  std::string Reply() {
    std::string reply;
    std::uint32_t lines = Below(24);
    for (std::uint32_t i = 0; i < lines; ++i) reply += Line() + (Below(4) == 0 ? "\r\n" : "\n");
    return reply;
  }

 private:
  std::mt19937 engine_;
};

class AsiaParsersRobustness : public ::testing::Test {
 protected:
  // No busy wait, and a KRNIC server that refuses at once, so that a /24
  // probe costs about a millisecond.
  static Settings Quick() {
    Settings settings;
    settings.jpnic_busy_wait = std::chrono::milliseconds(0);
    settings.server(Registry::kKrnic) = {"127.0.0.1", RefusingPort("127.0.0.1")};
    settings.wait_limit = std::chrono::milliseconds(0);
    settings.clock_tick = std::chrono::milliseconds(1);
    return settings;
  }

  // As at the start of a lookup, no range is stored, so a KRNIC reply
  // without one runs the probe.
  static StateTexts LookupStart() {
    StateTexts state = SeededState();
    state.strRangeStart.clear();
    state.strRangeEnd.clear();
    return state;
  }

  void SetUp() override { detail::HookWindow(session_); }
  void TearDown() override { detail::UnhookWindow(session_); }

  // Runs every parser over the current reply lines and checks what each
  // promises about its results.
  void RunParsers(bool with_krnic = true) {
    SetState(LookupStart(), session_);
    session_.trace.clear();
    auto outcome = detail::JpnicOutcome::kNothingHere;
    EXPECT_NO_THROW(outcome = detail::Get_JPNIC(session_));
    if (outcome == detail::JpnicOutcome::kFound) {
      EXPECT_EQ(CurrentState(session_).strCountry, "JP");
    }

    SetState(LookupStart(), session_);
    bool accepted = false;
    EXPECT_NO_THROW(accepted = detail::Get_APNIC(session_));
    if (accepted) {
      EXPECT_EQ(CurrentState(session_).strOrgName, CurrentState(session_).strOrgJP);
    }

    EXPECT_NO_THROW(detail::Get_KRORG(session_));

    if (!with_krnic) return;
    // Last: its probe replaces the reply lines.
    SetState(LookupStart(), session_);
    session_.trace.clear();
    session_.logs.clear();
    EXPECT_NO_THROW(accepted = detail::Get_KRNIC(session_));
    if (accepted) {
      EXPECT_EQ(CurrentState(session_).strCountry, "KR");
      EXPECT_EQ(CurrentState(session_).strOrgName, CurrentState(session_).strOrgJP);
    }
  }

  RecordingSession session_{Quick(), true};
};

TEST_F(AsiaParsersRobustness, ArbitraryLines) {
  Generator generator(20240917);
  for (int i = 0; i < 2000; ++i) {
    std::string reply = generator.Reply();
    SCOPED_TRACE(reply);
    SetReplyText(session_, reply);
    RunParsers();
    // The same lines behind a banner reach the kinds decided on line 5.
    SetReplyText(session_, "\n\n\n\n\n" + reply);
    RunParsers(/*with_krnic=*/false);
  }
}

TEST_F(AsiaParsersRobustness, TruncatedCaptures) {
  const std::string banner(5, '\n');
  const std::vector<std::string> captures = {
      ReadTestData("real/jpnic/idx57905757211-202.218.223.232-english-with-less-specific.txt"),
      banner + ReadTestData("real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.txt"),
      banner + ReadTestData("real/jpnic/whoisclientnet-27.80.0.0-ja-allocation-fragment.txt"),
      ReadTestData("real/apnic/idx57905757211-101.203.70.90-jp-with-jpnic-mirror.txt"),
      ReadTestData("real/apnic/ipwhois-210.107.73.73-kr-with-krnic-mirror.txt"),
      ReadTestData("real/apnic/phpwhois-210.178.148.129-kornet-with-krnic-mirror.txt"),
      ReadTestData("real/apnic/phpwhois-218.165.121.114-hinet-with-twnic-mirror.txt"),
      ReadTestData("real/krnic/hugotime-61.255.108.136-kisa-utf8-2017.txt"),
      ReadTestData("real/krnic/idx56970272251-211.42.90.126-2005-english-web-copy.txt"),
      ReadTestData("real/krnic/idx76299059178-211.222.66.x-oldest-format-fragment.txt"),
  };
  for (const std::string& capture : captures) {
    // Every cut within the first lines, then every few bytes: a cut may
    // fall inside a multi-byte character.
    for (std::size_t cut = 0; cut <= capture.size(); cut += cut < 400 ? 1 : 7) {
      SCOPED_TRACE(cut);
      SetReplyText(session_, std::string_view(capture).substr(0, cut));
      RunParsers();
    }
  }
}

}  // namespace
}  // namespace ardelink::testing
