// Servers that stall, drip, flood, reset or send garbage. Every exchange and
// every lookup ends with its failure text or its result within the wait
// limits, reads no more than the answer size bound, and leaves its thread
// ready for the next lookup.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ardelink/who.h"
#include "platform/clock.h"
#include "platform/system_calls.h"
#include "support/exchange_harness.h"
#include "support/fake_whois_server.h"
#include "support/never_accepting_listener.h"
#include "support/recording_session.h"
#include "support/registry_servers.h"
#include "support/replaced_call.h"
#include "support/reply_fixture.h"
#include "transport/query_connection.h"
#include "transport/reply_lines.h"

namespace ardelink::testing {
namespace {

using detail::ConnectionState;
using detail::SockConnect;
using detail::SockQuery;
using std::chrono::milliseconds;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr Registry kJpnic = Registry::kJpnic;
constexpr Registry kKrnic = Registry::kKrnic;

const std::string kTooLarge = "send:データがバッファより大きいので切りつめられた。";
const std::string kConnectTimeOut = "Connct:Time out";
const std::string kSendTimeOut = "send:Time out";
const std::string kReset = "send:リモートホストから切断された。";
const std::string kRefused = "connect:接続が拒否された。";

const char kJpnicCapture[] = "real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin";
const char kKrnicCapture[] = "real/krnic/idx76299059178-211.222.66.x-oldest-format-fragment.txt";

// How much later than its limit a wait may end on a loaded machine, the
// sanitizers included.
constexpr milliseconds kSlack{300};

// The longest a wait that runs to its limit may take.
milliseconds WaitBound(const Settings& s) { return s.wait_limit + s.clock_tick + kSlack; }

// Answers bounded at 64 KiB.
Settings SmallAnswerSettings(Settings s) {
  s.answer_size_limit = 64 * 1024;
  return s;
}

// Every byte the transport reads, counted.
std::atomic<std::size_t> bytes_read{0};

ssize_t CountingRecv(int fd, void* buffer, std::size_t size) {
  ssize_t n = detail::SystemRecv(fd, buffer, size);
  if (n > 0) bytes_read += static_cast<std::size_t>(n);
  return n;
}

// What one read may add past the bound before the transport stops reading.
constexpr std::size_t kReadChunk = 2000;

std::int64_t ElapsedMs(std::int64_t since) { return detail::NowMs() - since; }

// A misbehaving server on a loopback address.
struct HostileServer {
  std::unique_ptr<FakeWhoisServer> fake;
  std::unique_ptr<NeverAcceptingListener> listener;
  std::uint16_t refusing_port = 0;  // nothing listens there
  std::uint16_t port() const {
    if (fake) return fake->port();
    return listener ? listener->port() : refusing_port;
  }
};

HostileServer Refusing(const std::string& host) { return {nullptr, nullptr, RefusingPort(host)}; }

HostileServer Fake(const std::string& host, Reply reply) {
  HostileServer s{std::make_unique<FakeWhoisServer>(host), nullptr};
  s.fake->AlwaysReply(std::move(reply));
  return s;
}

HostileServer Listener(const std::string& host, NeverAcceptingListener::Queue queue) {
  return {nullptr, std::make_unique<NeverAcceptingListener>(queue, host)};
}

enum class Stage { kConnect, kQuery };

struct StallCase {
  const char* name;
  std::function<HostileServer(const std::string& host)> start;
  Stage fails_at;
  std::string text;
  bool runs_to_limit;  // else it fails before the wait limit
  bool ends_the_turn = false;  // asking again would give the same: one attempt
};

// A reply of `size` bytes of text lines.
std::string Lines(std::size_t size) {
  std::string out;
  while (out.size() < size) out += "remarks:        a line of text that never ends the answer\r\n";
  out.resize(size);
  return out;
}

std::vector<StallCase> StallCases() {
  using Queue = NeverAcceptingListener::Queue;
  return {
      // The kernel drops the handshake, so the connect stays under way.
      {"NeverAnswersTheConnection",
       [](const std::string& h) { return Listener(h, Queue::kFull); }, Stage::kConnect,
       kConnectTimeOut, true},
      // The kernel completes the handshake and takes the query; no one reads it.
      {"ListensButNeverAccepts",
       [](const std::string& h) { return Listener(h, Queue::kRoom); }, Stage::kQuery,
       kSendTimeOut, true},
      {"AcceptsAndNeverSends",
       [](const std::string& h) { return Fake(h, Reply::NeverClose()); }, Stage::kQuery,
       kSendTimeOut, true},
      // One byte a tick for far longer than the wait.
      {"DripsOneByteATick",
       [](const std::string& h) {
         return Fake(h, Reply::Chunked(Lines(1000), std::vector<std::size_t>(1000, 1),
                                       milliseconds(10)));
       },
       Stage::kQuery, kSendTimeOut, true},
      // A reset before any byte of the answer is known at once.
      {"ResetsRightAfterTheQuery",
       [](const std::string& h) { return Fake(h, Reply::Reset()); }, Stage::kQuery, kReset,
       false},
      {"ClosesBeforeReadingTheQuery",
       [](const std::string& h) {
         HostileServer s = Fake(h, Reply::Send("never sent"));
         s.fake->CloseBeforeReading();
         return s;
       },
       Stage::kQuery, kReset, false},
      {"RefusesTheConnection",
       [](const std::string& h) { return Refusing(h); }, Stage::kConnect, kRefused, false},
      {"FloodsPastTheSizeBound",
       [](const std::string& h) { return Fake(h, Reply::Flood(Lines(4096))); }, Stage::kQuery,
       kTooLarge, false, true},
  };
}

std::string CaseName(const ::testing::TestParamInfo<StallCase>& info) { return info.param.name; }

// One exchange with a well-behaved server, on the calling thread.
void ExpectAnOrdinaryExchange(detail::Session& session) {
  FakeWhoisServer server;
  server.AlwaysReply(Reply::Send("still\r\nhere\r\n"));
  ASSERT_TRUE(Exchange(session, server.host(), server.port(), "192.0.2.1"));
  EXPECT_EQ(ReplyLinesUtf8(session), (std::vector<std::string>{"still", "here", ""}));
  EXPECT_EQ(session.connection.state, ConnectionState::kClosed);
}

class StallingServer : public ::testing::TestWithParam<StallCase> {
 protected:
  void SetUp() override { bytes_read = 0; }
  Replaced<detail::RecvFunction> counting_{detail::SetRecvFunction, CountingRecv};
};

TEST_P(StallingServer, ExchangeFailsWithItsTextWithinItsLimit) {
  const StallCase& c = GetParam();
  RecordingSession session(SmallAnswerSettings(ShortWaitSettings()));
  const Settings& settings = session.settings();
  ScopedHook hook{session};
  HostileServer server = c.start("127.0.0.1");

  std::int64_t start = detail::NowMs();
  bool connected = SockConnect(session, "127.0.0.1", server.port());
  ASSERT_EQ(connected, c.fails_at == Stage::kQuery);
  if (connected) {
    start = detail::NowMs();
    EXPECT_FALSE(SockQuery(session, u"192.0.2.1"));
  }
  const std::int64_t lasted = ElapsedMs(start);
  if (c.runs_to_limit) {
    EXPECT_GE(lasted, settings.wait_limit.count());
    EXPECT_LE(lasted, WaitBound(settings).count());
  } else {
    EXPECT_LT(lasted, settings.wait_limit.count());
  }
  EXPECT_LE(bytes_read.load(), settings.answer_size_limit + kReadChunk);
  RecordProperty("elapsed_ms", static_cast<int>(lasted));
  RecordProperty("bytes_read", static_cast<int>(bytes_read.load()));
  EXPECT_EQ(session.connection.state, ConnectionState::kClosed);
  EXPECT_EQ(session.reply_lines.ListCount(), 0);
  EXPECT_EQ(session.LogsUtf8(), c.text + "<br>");
  EXPECT_EQ(session.TraceUtf8(), std::vector<std::string>{c.text});

  ExpectAnOrdinaryExchange(session);
}

INSTANTIATE_TEST_SUITE_P(Servers, StallingServer, ::testing::ValuesIn(StallCases()), CaseName);

// The same servers in the place of JPNIC: ten attempts (one for a flood),
// each failing with its text, then the chain goes on and KRNIC answers.
class StallingRegistry : public ::testing::TestWithParam<StallCase> {
 protected:
  void SetUp() override { bytes_read = 0; }
  Replaced<detail::RecvFunction> counting_{detail::SetRecvFunction, CountingRecv};
  RegistryServers servers;
};

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_P(StallingRegistry, LookupMovesOnAfterTenAttempts) {
  const StallCase& c = GetParam();
  const std::size_t kAttempts = c.ends_the_turn ? 1 : 10;
  const std::string krnic_answer = ReadTestData(kKrnicCapture);
  servers.Answer(kKrnic, Reply::Send(krnic_answer));
  const Settings ordinary = SmallAnswerSettings(servers.MakeSettings(milliseconds(50)));
  HostileServer hostile = c.start(RegistryServers::Host(kJpnic));
  Settings settings = ordinary;
  settings.server(kJpnic).port = hostile.port();

  {
    Who who(settings);
    who.AllLog(kTrue);
    const std::int64_t start = detail::NowMs();
    EXPECT_EQ(who.GetIPInfo("211.222.66.130"), "OK");
    const std::int64_t lasted = ElapsedMs(start);
    const milliseconds attempt = c.runs_to_limit ? WaitBound(settings) : settings.wait_limit;
    EXPECT_LE(lasted, (kAttempts * attempt + kSlack).count());
    EXPECT_EQ(who.ExchangesMade(), static_cast<int>(kAttempts) + 1);
    EXPECT_EQ(who.ExchangesAnswered(), c.ends_the_turn ? 2 : 1);
    EXPECT_EQ(who.FirstFailure(), c.text);
    RecordProperty("elapsed_ms", static_cast<int>(lasted));
    EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(kKrnic));
    EXPECT_EQ(who.Organization(), "KORNET");
    const std::string logs = who.WhoisLogs();
    const std::size_t krnic_turn = logs.find("127.0.0.3 Start");
    ASSERT_NE(krnic_turn, std::string::npos);
    EXPECT_EQ(Occurrences(logs.substr(0, krnic_turn), c.text + "<br>"), std::size_t{kAttempts});
    EXPECT_LE(bytes_read.load(),
              kAttempts * (settings.answer_size_limit + kReadChunk) + krnic_answer.size());
    if (hostile.fake) {
      EXPECT_EQ(hostile.fake->ConnectionCount(), std::size_t{kAttempts});
    }
  }

  // The next lookup on this thread, with JPNIC itself again.
  servers.Answer(kJpnic, Reply::Send(ReadTestData(kJpnicCapture)));
  Who who(ordinary);
  EXPECT_EQ(who.GetIPInfo("192.41.192.10"), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(kJpnic));
  EXPECT_EQ(who.Organization(), "社団法人 日本ネットワークインフォメーションセンター");
  EXPECT_EQ(who.IPRange(), "192.41.192.0 ～ 192.41.192.255");
  EXPECT_EQ(who.Country(), "日本 (JP)");
}

INSTANTIATE_TEST_SUITE_P(Servers, StallingRegistry, ::testing::ValuesIn(StallCases()), CaseName);

// A reset in the middle of an answer ends it as a close would: what came
// before it is the answer, read once.
TEST(ResetAnswer, WhatCameBeforeTheResetIsTheAnswer) {
  RegistryServers servers;
  const std::string krnic_answer = ReadTestData(kKrnicCapture);
  servers.Answer(kKrnic, Reply::ResetAfter(krnic_answer));
  Who who(servers.MakeSettings(milliseconds(2000)));
  const std::int64_t start = detail::NowMs();
  EXPECT_EQ(who.GetIPInfo("211.222.66.130"), "OK");
  EXPECT_LT(ElapsedMs(start), 2000);
  EXPECT_EQ(who.Organization(), "KORNET");
  EXPECT_EQ(servers[kKrnic].ConnectionCount(), 1u);
  EXPECT_EQ(who.ExchangesMade(), 2);
  EXPECT_EQ(who.ExchangesAnswered(), 2);
  EXPECT_EQ(who.FirstFailure(), "");
}

TEST_F(StallingServer, AnswerCutByAResetIsWhatCame) {
  RecordingSession session(ShortWaitSettings(), false);
  ScopedHook hook{session};
  HostileServer server = Fake("127.0.0.1", Reply::ResetAfter(Lines(3000)));
  ASSERT_TRUE(Exchange(session, "127.0.0.1", server.port(), "192.0.2.1"));
  std::size_t characters = 0;
  for (const std::string& line : ReplyLinesUtf8(session)) characters += line.size() + 2;
  EXPECT_EQ(characters, 3000u + 2);  // the cut last line, and no line end after it
}

// Answers that arrive whole but hold what no registry sends.
struct GarbageCase {
  const char* name;
  std::string answer;
  std::vector<std::string> lines;  // the reply lines (UTF-8)
  std::string logs;                // what WhoisLogs gets, "<br>" after each line
};

std::vector<GarbageCase> GarbageCases() {
  using namespace std::string_literals;
  return {
      // The reply lines end at a NUL; the transcript keeps it all.
      {"NulBytes", "ab\0cd\r\n\0\r\nef\0"s, {"ab", "", "ef"}, "ab\0cd<br>\0<br>ef\0<br>"s},
      // Each byte that is no character becomes U+FFFD and the next byte is
      // read afresh, so no line end is swallowed by a broken lead byte.
      {"InvalidCodePage932",
       "\x93\xfa\x81\n\x80\x96\x7b\xff\r\n\x85\x40\xa0" "end\xfd\xfe",
       {"日\uFFFD", "\uFFFD本\uFFFD", "\uFFFD@\uFFFDend\uFFFD\uFFFD"},
       "日\uFFFD<br>\uFFFD本\uFFFD<br>\uFFFD@\uFFFDend\uFFFD\uFFFD<br>"},
      // An ESC that designates nothing, cut off at the end or not, stays.
      {"LoneEscAtTheEnd", "line one\r\nx\x1b", {"line one", "x\x1b"}, "line one<br>x\x1b<br>"},
      {"EscAndOneCharacterAtTheEnd", "ab\x1b(", {"ab\x1b("}, "ab\x1b(<br>"},
      // Two-byte mode never undone ends with its line: the next one is
      // read byte by byte.
      {"EscNeverUndone", "ok\r\nab\x1b$B%M\r\n%H%", {"ok", "abネ", "%H%"},
       "ok<br>abネ<br>%H%<br>"},
      {"OnlyEscapes", "\x1b\x1b\x1b", {"\x1b\x1b\x1b"}, "\x1b\x1b\x1b<br>"},
  };
}

class GarbageAnswer : public ::testing::TestWithParam<GarbageCase> {};

TEST_P(GarbageAnswer, BecomesReplyLinesByTheReadingRules) {
  const GarbageCase& c = GetParam();
  RecordingSession session(ShortWaitSettings(), false);
  ScopedHook hook{session};
  FakeWhoisServer server;
  server.AlwaysReply(Reply::Send(c.answer));
  ASSERT_TRUE(Exchange(session, server.host(), server.port(), "192.0.2.1"));
  EXPECT_EQ(ReplyLinesUtf8(session), c.lines);
  EXPECT_EQ(session.LogsUtf8(), c.logs + "<br>");  // and SockClose's own entry

  ExpectAnOrdinaryExchange(session);
}

INSTANTIATE_TEST_SUITE_P(Answers, GarbageAnswer, ::testing::ValuesIn(GarbageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Large answers within the bound. No exchange here is meant to fail, so
// the wait is long enough for a loaded machine with sanitizers; the answer
// has been split into lines before the wait would have run out.
Settings LargeAnswerSettings() {
  Settings s = ShortWaitSettings();
  s.wait_limit = milliseconds(5000);
  return s;
}

TEST(LargeAnswer, ASingleLineOfFiveMebibytes) {
  RecordingSession session(LargeAnswerSettings(), false);
  ScopedHook hook{session};
  FakeWhoisServer server;
  constexpr std::size_t kSize = std::size_t{5} << 20;
  server.AlwaysReply(Reply::Send(std::string(kSize, 'x')));
  const std::int64_t start = detail::NowMs();
  ASSERT_TRUE(Exchange(session, server.host(), server.port(), "192.0.2.1"));
  EXPECT_LE(ElapsedMs(start), WaitBound(session.settings()).count());
  const auto& lines = session.reply_lines;
  ASSERT_EQ(lines.ListCount(), 1);
  EXPECT_EQ(lines.List(0).size(), kSize);
  EXPECT_EQ(lines.List(0).find_first_not_of(u'x'), detail::TextView::npos);
  EXPECT_EQ(session.logs.size(), kSize + 2 * 4);

  ExpectAnOrdinaryExchange(session);
}

TEST(LargeAnswer, AMillionEmptyLines) {
  RecordingSession session(LargeAnswerSettings(), false);
  ScopedHook hook{session};
  FakeWhoisServer server;
  constexpr std::ptrdiff_t kLines = 1000000;
  std::string answer;
  for (std::ptrdiff_t i = 0; i < kLines; ++i) answer += "\r\n";
  server.AlwaysReply(Reply::Send(answer));
  const std::int64_t start = detail::NowMs();
  ASSERT_TRUE(Exchange(session, server.host(), server.port(), "192.0.2.1"));
  EXPECT_LE(ElapsedMs(start), WaitBound(session.settings()).count());
  const auto& lines = session.reply_lines;
  ASSERT_EQ(lines.ListCount(), kLines + 1);
  for (std::ptrdiff_t i = 0; i <= kLines; ++i) {
    if (!lines.List(i).empty()) FAIL() << "line " << i;
  }
  detail::Text logs;
  for (std::ptrdiff_t i = 0; i <= kLines + 1; ++i) logs += u"<br>";
  EXPECT_TRUE(session.logs == logs);

  ExpectAnOrdinaryExchange(session);
}

// The next lookup on this thread, answered by KRNIC, gives KRNIC's answer
// whole.
void ExpectAnOrdinaryLookup(RegistryServers& servers) {
  for (std::size_t i = 0; i < kRegistryCount; ++i) {
    servers.Answer(static_cast<Registry>(i), NothingHere(static_cast<Registry>(i)));
  }
  servers.Answer(kKrnic, Reply::Send(ReadTestData(kKrnicCapture)));
  Who who(servers.MakeSettings());
  EXPECT_EQ(who.GetIPInfo("211.222.66.130"), "OK");
  EXPECT_EQ(who.WhoisServer(), RegistryServers::Host(kKrnic));
  EXPECT_EQ(who.Organization(), "KORNET");
  EXPECT_EQ(who.IPRange(), "211.222.66.128 ～ 211.222.66.255");
  EXPECT_EQ(who.Country(), "韓国 (KR)");
}

// A real JPNIC answer with something hostile in it.
struct TaintedJpnicCase {
  const char* name;
  std::function<std::string(std::string)> taint;
  std::string ip;
  std::string status;
  std::string organization;  // the English name
  std::string range;
};

std::string ReplaceFirst(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

const char kEnglishName[] = "Japan Network Information Center";
const char kJpnicRange[] = "192.41.192.0 ～ 192.41.192.255";

std::vector<TaintedJpnicCase> TaintedJpnicCases() {
  using namespace std::string_literals;
  return {
      {"NulInTheName",
       [](std::string a) { return ReplaceFirst(a, kEnglishName, "Japan Network\0 Information Center"s); },
       "192.41.192.10", "OK", "Japan Network", kJpnicRange},
      {"InvalidBytesInTheName",
       [](std::string a) { return ReplaceFirst(a, kEnglishName, "Japan \xff\x80Network Information Center"); },
       "192.41.192.10", "OK", "Japan \uFFFD\uFFFDNetwork Information Center", kJpnicRange},
      {"LoneEscAtTheEnd", [](std::string a) { return a + "\x1b"; }, "192.41.192.10", "OK",
       kEnglishName, kJpnicRange},
      // A stray ESC designates nothing: it stays in its line, and the
      // lines after it read as they would without it.
      {"StrayEscInTheFirstLine", [](std::string a) { return ReplaceFirst(a, "[ JPNIC", "[\x1b JPNIC"); },
       "192.41.192.10", "OK", kEnglishName, kJpnicRange},
      {"FiveMebibyteLineAtTheEnd",
       [](std::string a) { return a + std::string(std::size_t{5} << 20, 'x') + "\r\n"; },
       "192.41.192.10", "OK", kEnglishName, kJpnicRange},
      {"MillionEmptyLinesAtTheEnd",
       [](std::string a) {
         for (int i = 0; i < 1000000; ++i) a += "\r\n";
         return a;
       },
       "192.41.192.10", "OK", kEnglishName, kJpnicRange},
      // A range that does not hold the address asked for is no answer; the
      // chain goes on, and nobody else answers.
      {"AnswerForAnotherAddress", [](std::string a) { return a; }, "203.0.113.9", "NotFound",
       kEnglishName, kJpnicRange},
  };
}

class TaintedJpnicAnswer : public ::testing::TestWithParam<TaintedJpnicCase> {
 protected:
  RegistryServers servers;
};

// Long enough that no large answer runs out of time on a loaded machine
// with sanitizers.
constexpr milliseconds kLongWait{5000};

// A lookup whose exchanges all succeed ends within a small multiple of
// their waits together: its exchanges are bounded by the waits, and reading
// a large answer afterwards takes a while on a loaded machine with
// sanitizers, but never without end.
void ExpectWithinTheWaits(std::int64_t lasted, const RegistryServers& servers,
                          const Settings& settings) {
  EXPECT_LE(lasted, 3 * static_cast<std::int64_t>(servers.Exchanges().size()) *
                        WaitBound(settings).count());
}

TEST_P(TaintedJpnicAnswer, GivesWhatTheReadingRulesMakeOfIt) {
  const TaintedJpnicCase& c = GetParam();
  servers.Answer(kJpnic, Reply::Send(c.taint(ReadTestData(kJpnicCapture))));
  {
    Who who(servers.MakeSettings(kLongWait));
    who.OrgJapan(kFalse);
    const std::int64_t start = detail::NowMs();
    EXPECT_EQ(who.GetIPInfo(c.ip), c.status);
    ExpectWithinTheWaits(ElapsedMs(start), servers, who.settings());
    EXPECT_EQ(who.Organization(), c.organization);
    EXPECT_EQ(who.IPRange(), c.range);
    EXPECT_EQ(servers[kJpnic].Queries(), std::vector<std::string>{c.ip});
  }
  ExpectAnOrdinaryLookup(servers);
}

INSTANTIATE_TEST_SUITE_P(Answers, TaintedJpnicAnswer, ::testing::ValuesIn(TaintedJpnicCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Garbage from every registry: each parser in turn reads it, and none takes
// it for an answer: ARIN's record needs a holder line or a range line.
struct GarbageChainCase {
  const char* name;
  std::string answer;
  std::string status;
  std::string server;
};

std::vector<GarbageChainCase> GarbageChainCases() {
  using namespace std::string_literals;
  std::string empty_lines;
  for (int i = 0; i < 1000000; ++i) empty_lines += "\r\n";
  return {
      {"NulBytes", "ab\0cd\r\n\0\r\nef\0"s, "NotFound", ""},
      {"InvalidCodePage932", "\x93\xfa\x81\n\x80\x96\x7b\xff\r\n\x85\x40\xa0", "NotFound", ""},
      {"EscNeverUndone", "ok\r\nab\x1b$B%M\r\n%H%", "NotFound", ""},
      {"OnlyEscapes", "\x1b\x1b\x1b\x1b", "NotFound", ""},
      {"FiveMebibyteLine", std::string(std::size_t{5} << 20, 'x'), "NotFound", ""},
      // JPNIC's sixth line is empty, an unknown form: the lookup ends there.
      {"MillionEmptyLines", empty_lines, "Invalid data JPNIC (Other) \"\" (Request IP:203.0.113.9)",
       ""},
  };
}

class GarbageFromEveryRegistry : public ::testing::TestWithParam<GarbageChainCase> {
 protected:
  RegistryServers servers;
};

TEST_P(GarbageFromEveryRegistry, EndsWithAStatusOfTheChain) {
  const GarbageChainCase& c = GetParam();
  for (std::size_t i = 0; i < kRegistryCount; ++i) {
    servers.Answer(static_cast<Registry>(i), Reply::Send(c.answer));
  }
  {
    Who who(servers.MakeSettings(kLongWait));
    const std::int64_t start = detail::NowMs();
    EXPECT_EQ(who.GetIPInfo("203.0.113.9"), c.status);
    ExpectWithinTheWaits(ElapsedMs(start), servers, who.settings());
    EXPECT_EQ(who.WhoisServer(), c.server);
  }
  ExpectAnOrdinaryLookup(servers);
}

INSTANTIATE_TEST_SUITE_P(Answers, GarbageFromEveryRegistry,
                         ::testing::ValuesIn(GarbageChainCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ardelink::testing

namespace ardelink {
namespace {

// Busy replies padded with empty lines: every retry of the turn adds to the
// transcript, which stays within its limit; the lookup ends as usual.
TEST(LargeAnswer, BusyRetriesKeepTheTranscriptWithinItsLimit) {
  testing::RegistryServers servers;
  const std::string busy = testing::JpnicBusy().bytes;
  servers.Answer(Registry::kJpnic, testing::Reply::Send(busy + std::string(200000, '\n')));
  Settings settings = servers.MakeSettings();
  settings.transcript_size_limit = 100000;
  Who who(settings);
  who.AllLog(kTrue);
  const std::string status = who.GetIPInfo("192.41.192.1");
  EXPECT_EQ(status, testing::RegistryServers::Host(Registry::kJpnic) +
                        " Retry Count Over IP Address:192.41.192.1");
  const std::string logs = who.WhoisLogs();
  std::size_t characters = 0;
  for (unsigned char byte : logs) characters += (byte & 0xC0) != 0x80;
  EXPECT_LE(characters, settings.transcript_size_limit);
  EXPECT_GT(characters, settings.transcript_size_limit - 1000);
  // The entries kept are the first ones, each whole.
  EXPECT_EQ(logs.rfind("<br>"), logs.size() - 4);
  EXPECT_EQ(servers.Queries()[0].size(), 11u);
}

}  // namespace
}  // namespace ardelink
