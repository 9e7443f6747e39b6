// Registries that cannot be asked: refused, silent, unresolvable names and
// resolvers that stall. Every lookup ends within its limits, says what
// failed, and counts what its exchanges came to.

#include <netdb.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ardelink/who.h"
#include "platform/clock.h"
#include "platform/system_calls.h"
#include "support/fake_whois_server.h"
#include "support/loopback_address.h"
#include "support/registry_servers.h"
#include "support/replaced_call.h"
#include "support/fake_name_server.h"
#include "support/reply_fixture.h"

namespace ardelink::testing {
namespace {

using std::chrono::milliseconds;

// Runs Who::GetIPInfo against loopback registry servers and compares its verdict with the log, the
// exchange counters and the time taken. A test first fixes replies, ports, host names and limits,
// then builds a Who from those Settings, and reads the counters once the lookup has returned. Two
// hooks watch from below: the socket function counts sockets opened, and in some tests a replaced
// resolver counts the names it is given. Their tallies are globals shared between tests, so SetUp
// clears them.
constexpr Registry kJpnic = Registry::kJpnic;
constexpr Registry kKrnic = Registry::kKrnic;
constexpr Registry kArin = Registry::kArin;

// Compared as exact text, the "connect:" prefix and closing "。" included. The log puts "<br>"
// after a failure, while FirstFailure returns the text without it.
const std::string kRefused = "connect:接続が拒否された。";
const std::string kNoSuchHost = "connect:ホストが見つからない。";
const std::string kTryAgain = "connect:権限があるホストが見つからない。";

std::int64_t ElapsedMs(std::int64_t since) { return detail::NowMs() - since; }

// Steps one past each match's start, so overlapping matches count too: "aa" occurs twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// "jpnic.example" ... "radb.example".
std::string NameOf(Registry r) { return std::string(RegistryName(r)) + ".example"; }

// What the replaced resolver was asked, name by name.
std::mutex asked_mutex;
// Guarded by asked_mutex. A name that was never asked has no entry, so comparing the whole map
// also proves that no other registry was resolved.
std::map<std::string, int> asked;

int CountAsked(const char* name) {
  const std::lock_guard lock(asked_mutex);
  return ++asked[name];
}

// The registries' names resolve to their loopback servers.
int LoopbackNames(const char* name, std::uint32_t* address, int) {
  // Counted before the search, so a name that matches no registry still shows up in asked.
  CountAsked(name);
  for (std::size_t i = 0; i < kRegistryCount; ++i) {
    if (NameOf(static_cast<Registry>(i)) == name) {
      *address = LoopbackAddress(RegistryServers::Host(static_cast<Registry>(i)), 0).sin_addr.s_addr;
      // Zero means success, as with getaddrinfo; the address is already in network byte order.
      return 0;
    }
  }
  return EAI_NONAME;
}

int NoSuchNames(const char* name, std::uint32_t*, int) {
  CountAsked(name);
  return EAI_NONAME;
}

std::atomic<int> sockets_opened{0};

// Counts the call, then opens a real socket, so lookups still reach the loopback servers. A failed
// opening is counted as well.
int CountingSocket() {
  ++sockets_opened;
  return detail::SystemSocket();
}

class RegistryFailures : public ::testing::Test {
 protected:
  // gtest builds the fixture's members before it calls SetUp, so anything counted while the
  // servers were starting is dropped here too.
  void SetUp() override {
    const std::lock_guard lock(asked_mutex);
    asked.clear();
    sockets_opened = 0;
  }

  // The chain aimed at the registries by name.
  Settings NamedSettings() const {
    Settings settings = servers.MakeSettings();
    for (std::size_t i = 0; i < kRegistryCount; ++i) {
      // Replaces the host alone. The port stays that of the loopback server, so a name resolved by
      // LoopbackNames leads to the same server as its address would.
      settings.servers[i].host = NameOf(static_cast<Registry>(i));
    }
    return settings;
  }

  RegistryServers servers;
  Replaced<detail::SocketFunction> socket_{detail::SetSocketFunction, CountingSocket};
};

TEST_F(RegistryFailures, SevenRefusingRegistriesEndAtOnceUnanswered) {
  // The limit is far above what 70 refusals need: a single wait that ran its full 10 s would break
  // the 5 s bound below.
  Settings settings = servers.MakeSettings(milliseconds(10000));
  settings.clock_tick = milliseconds(1000);
  for (std::size_t i = 0; i < kRegistryCount; ++i) {
    settings.servers[i].port = RefusingPort(settings.servers[i].host);
  }
  Who who(settings);
  who.AllLog(kTrue);
  const std::int64_t start = detail::NowMs();
  EXPECT_EQ(who.GetIPInfo("192.0.2.1"), "NotFound");
  const std::int64_t lasted = ElapsedMs(start);
  RecordProperty("elapsed_ms", static_cast<int>(lasted));
  // Not one wait of 10 s ran out.
  EXPECT_LT(lasted, settings.wait_limit.count() / 2);
  const std::string logs = who.WhoisLogs();
  // Seven registries times ten attempts each. The loop below checks that they are spread evenly,
  // which the total alone would not show.
  EXPECT_EQ(Occurrences(logs, kRefused + "<br>"), 70u);
  for (const Registry r : kAskedInTurn) {
    const std::string banner = RegistryServers::Host(r) + " Start";
    const std::size_t turn = logs.find(banner);
    ASSERT_NE(turn, std::string::npos);
    // The search starts behind this banner so that it cannot find itself. The last registry has no
    // next banner: next is npos, and substr then simply runs to the end of the log.
    const std::size_t next = logs.find(" Start ", turn + banner.size());
    EXPECT_EQ(Occurrences(logs.substr(turn, next - turn), kRefused), 10u) << banner;
  }
  EXPECT_EQ(who.ExchangesMade(), 70);
  EXPECT_EQ(who.ExchangesAnswered(), 0);
  EXPECT_EQ(who.FirstFailure(), kRefused);
  EXPECT_TRUE(servers.Exchanges().empty());
}

TEST_F(RegistryFailures, AttemptsComeFromTheSettings) {
  Settings settings = servers.MakeSettings();
  settings.server(kJpnic).port = RefusingPort(RegistryServers::Host(kJpnic));
  servers.Answer(kKrnic, Reply::Send(
      ReadTestData("real/krnic/idx76299059178-211.222.66.x-oldest-format-fragment.txt")));
  for (int attempts : {1, 3, 10}) {
    SCOPED_TRACE(attempts);
    settings.connection_attempts = attempts;
    // A new Who for each round starts its counters and log afresh. With 3 attempts JPNIC refuses 3
    // times and KRNIC answers once: 4 exchanges, 1 answered.
    Who who(settings);
    who.AllLog(kTrue);
    EXPECT_EQ(who.GetIPInfo("211.222.66.130"), "OK");
    EXPECT_EQ(Occurrences(who.WhoisLogs(), kRefused), static_cast<std::size_t>(attempts));
    EXPECT_EQ(who.ExchangesMade(), attempts + 1);
    EXPECT_EQ(who.ExchangesAnswered(), 1);
  }
}

TEST_F(RegistryFailures, BusyJpnicIsAskedOnceMoreThanTheAttempts) {
  servers.Answer(kJpnic, JpnicBusy());
  Settings settings = servers.MakeSettings();
  // A refused connection is tried exactly as often as this says, but a busy reply gets one try
  // more: 2 attempts make 3 connections. The lookup then returns the retry text, not "NotFound".
  settings.connection_attempts = 2;
  Who who(settings);
  EXPECT_EQ(who.GetIPInfo("192.0.2.1"),
            RegistryServers::Host(kJpnic) + " Retry Count Over IP Address:192.0.2.1");
  EXPECT_EQ(servers[kJpnic].ConnectionCount(), 3u);
}

TEST_F(RegistryFailures, SilentRegistriesWithShortWaitsAndOneAttempt) {
  for (std::size_t i = 0; i < kRegistryCount; ++i) {
    servers.Answer(static_cast<Registry>(i), Reply::NeverClose());
  }
  Settings settings = servers.MakeSettings();
  settings.SetWaitLimit(milliseconds(200));
  // With a single attempt the total is one wait per registry, 1400 ms at least, which keeps the
  // time bounds below simple.
  settings.connection_attempts = 1;
  Who who(settings);
  const std::int64_t start = detail::NowMs();
  EXPECT_EQ(who.GetIPInfo("192.0.2.1"), "NotFound");
  const std::int64_t lasted = ElapsedMs(start);
  RecordProperty("elapsed_ms", static_cast<int>(lasted));
  // Seven waits of 200 to 220 ms, and room for a loaded machine.
  EXPECT_GE(lasted, 7 * 200);
  EXPECT_LE(lasted, 7 * 220 + 1500);
  EXPECT_EQ(who.ExchangesMade(), 7);
  EXPECT_EQ(who.ExchangesAnswered(), 0);
  // The prefix is "send:" and not "connect:", because these servers do accept the connection and
  // then stay silent.
  EXPECT_EQ(who.FirstFailure(), "send:Time out");
}

TEST_F(RegistryFailures, NamesAreResolvedOncePerTurn) {
  Replaced<detail::ResolveFunction> resolver(detail::SetResolveFunction, LoopbackNames);
  // JPNIC's turn makes ten attempts, ARIN's two follow-ups to its server:
  // none resolves the name again.
  servers.Answer(kArin, {Reply::Send("OrgName:    Example\nNetRange:   198.51.100.0 - 198.51.100.255\n"
                                     "TechHandle: EX12-ARIN\n"),
                         Reply::Send("Handle:     EX12-ARIN\n"),
                         Reply::Send("Handle:     EX12-ARIN\nCountry:    US\n")});
  Settings settings = NamedSettings();
  settings.server(kJpnic).port = RefusingPort(RegistryServers::Host(kJpnic));
  Who who(settings);
  EXPECT_EQ(who.GetIPInfo("198.51.100.7"), "OK");
  EXPECT_EQ(who.WhoisServer(), NameOf(kArin));
  // Locked only after the lookup has returned, since the resolver takes the same mutex while it
  // runs. Registries behind ARIN are absent from the map: its answer ended the chain.
  const std::lock_guard lock(asked_mutex);
  EXPECT_EQ(asked, (std::map<std::string, int>{{NameOf(kJpnic), 1},
                                               {NameOf(kKrnic), 1},
                                               {NameOf(Registry::kApnic), 1},
                                               {NameOf(kArin), 1}}));
  EXPECT_EQ(servers[kArin].ConnectionCount(), 3u);
}

TEST_F(RegistryFailures, TheSystemResolverIsAskedOncePerTurn) {
  FakeNameServer name_server(FakeNameServer::Mode::kAddress, RegistryServers::Host(kJpnic));
  ASSERT_TRUE(name_server.listening());
  Settings settings = servers.MakeSettings();
  // Only JPNIC is given by name here, so the query count belongs to its turn alone. The reserved
  // .test domain does not exist in public DNS, so the address has to come from name_server.
  settings.server(kJpnic) = {"whois.jpnic.test", RefusingPort(RegistryServers::Host(kJpnic))};
  Who who(settings);
  who.AllLog(kTrue);
  EXPECT_EQ(who.GetIPInfo("192.0.2.1"), "NotFound");
  EXPECT_EQ(Occurrences(who.WhoisLogs(), kRefused + "<br>"), 10u);
  EXPECT_EQ(name_server.QueryCount(), 1);
}

TEST_F(RegistryFailures, KrnicProbesReuseTheTurnsAddress) {
  Replaced<detail::ResolveFunction> resolver(detail::SetResolveFunction, LoopbackNames);
  servers.Answer(kKrnic, Reply::Send(
      ReadTestData("real/krnic/idx56970272251-211.42.90.126-2005-english-web-copy.txt")));
  Who who(NamedSettings());
  EXPECT_EQ(who.GetIPInfo("211.42.90.126"), "OK");
  EXPECT_EQ(who.IPRange(), "211.42.90.0 ～ 211.42.90.255");
  EXPECT_EQ(servers[kKrnic].ConnectionCount(), 3u);
  // One exchange with JPNIC and three with KRNIC. JPNIC's counts as answered although it did not
  // settle the address: a reply arrived, and that is what the counter measures.
  EXPECT_EQ(who.ExchangesMade(), 4);
  EXPECT_EQ(who.ExchangesAnswered(), 4);
  const std::lock_guard lock(asked_mutex);
  EXPECT_EQ(asked, (std::map<std::string, int>{{NameOf(kJpnic), 1}, {NameOf(kKrnic), 1}}));
}

TEST_F(RegistryFailures, UnresolvableNamesAreNeverConnectedTo) {
  Replaced<detail::ResolveFunction> resolver(detail::SetResolveFunction, NoSuchNames);
  Who who(NamedSettings());
  who.AllLog(kTrue);
  EXPECT_EQ(who.GetIPInfo("192.0.2.1"), "NotFound");
  EXPECT_EQ(sockets_opened.load(), 0);
  // A name that fails to resolve is not retried within its turn: 7 failures, where refused
  // connections give 70.
  EXPECT_EQ(Occurrences(who.WhoisLogs(), kNoSuchHost + "<br>"), 7u);
  EXPECT_EQ(who.ExchangesMade(), 7);
  EXPECT_EQ(who.ExchangesAnswered(), 0);
  EXPECT_EQ(who.FirstFailure(), kNoSuchHost);
  const std::lock_guard lock(asked_mutex);
  for (const auto& [name, count] : asked) EXPECT_EQ(count, 1) << name;
  // The loop above would also pass on an empty map; the size proves that every registry's name was
  // really tried.
  EXPECT_EQ(asked.size(), kAskedInTurn.size());
}

TEST_F(RegistryFailures, AStallingResolverCostsOneWaitATurn) {
  // The system's own resolver, asking a name server that never answers.
  FakeNameServer name_server(FakeNameServer::Mode::kSilent);
  ASSERT_TRUE(name_server.listening());

  Settings settings = NamedSettings();
  for (std::size_t i = 0; i < kRegistryCount; ++i) {
    settings.servers[i].host = NameOf(static_cast<Registry>(i)) + ".invalid";
  }
  Who who(settings);
  who.AllLog(kTrue);
  const std::int64_t start = detail::NowMs();
  EXPECT_EQ(who.GetIPInfo("192.0.2.1"), "NotFound");
  const std::int64_t lasted = ElapsedMs(start);
  // Shows that the delay came from the silent name server. How often a query is repeated is up to
  // the system resolver, hence no exact count.
  EXPECT_GE(name_server.QueryCount(), 1);
  RecordProperty("elapsed_ms", static_cast<int>(lasted));
  // Seven waits of 100 to 110 ms, and room for a loaded machine.
  EXPECT_GE(lasted, 7 * 100);
  EXPECT_LE(lasted, 7 * 110 + 1500);
  // The counter sees sockets opened through the replaced function, not those the system resolver
  // opens for its own queries.
  EXPECT_EQ(sockets_opened.load(), 0);
  // A resolver that ran out of time is logged with a text of its own, distinct from the one for a
  // name that does not exist.
  EXPECT_EQ(Occurrences(who.WhoisLogs(), kTryAgain + "<br>"), 7u);
  EXPECT_EQ(who.ExchangesMade(), 7);
  EXPECT_EQ(who.ExchangesAnswered(), 0);
}

}  // namespace
}  // namespace ardelink::testing
