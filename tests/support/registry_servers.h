#ifndef ARDELINK_TESTS_SUPPORT_REGISTRY_SERVERS_H
#define ARDELINK_TESTS_SUPPORT_REGISTRY_SERVERS_H

#include <array>
#include <ostream>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ardelink/settings.h"
#include "support/fake_whois_server.h"

namespace ardelink::testing {

// The registries of the chain as loopback fake servers, JPNIC on 127.0.0.2
// up to RADB on 127.0.0.8 and AFRINIC on 127.0.0.9, so a host text tells
// which one answered. Each starts out answering as its registry does for an address
// it does not hold.
class RegistryServers {
 public:
  RegistryServers();
  ~RegistryServers();

  FakeWhoisServer& operator[](Registry r) { return *servers_[Index(r)]; }
  const FakeWhoisServer& operator[](Registry r) const { return *servers_[Index(r)]; }

  // The registry answers every query with `reply`.
  void Answer(Registry r, Reply reply);
  // The registry answers the queries in turn; the last reply repeats.
  void Answer(Registry r, std::vector<Reply> replies);
  // The registry answers every query that begins with `prefix` (an address
  // block, say), or whose address after RIPE's flags does, with `reply`,
  // whatever else it answers.
  void Hold(Registry r, std::string prefix, Reply reply);

  struct Exchange {
    Registry registry;
    std::string query;
    bool operator==(const Exchange&) const = default;
  };
  // Every query any of them received, in the order they came.
  std::vector<Exchange> Exchanges() const;

  // "127.0.0.2" ... "127.0.0.9".
  static std::string Host(Registry r);

  // Settings aimed at them with short limits. A failed exchange costs
  // about `wait_limit`.
  Settings MakeSettings(std::chrono::milliseconds wait_limit = std::chrono::milliseconds(100)) const;

  // The query lines each registry received, in chain order.
  std::array<std::vector<std::string>, kRegistryCount> Queries() const;

 private:
  static std::size_t Index(Registry r) { return static_cast<std::size_t>(r); }

  struct Log {
    std::mutex mutex;
    std::vector<Exchange> exchanges;
    std::array<std::vector<Reply>, kRegistryCount> replies;
    std::array<std::vector<std::pair<std::string, Reply>>, kRegistryCount> holdings;
    std::array<std::size_t, kRegistryCount> used{};
  };
  std::shared_ptr<Log> log_ = std::make_shared<Log>();
  std::array<std::unique_ptr<FakeWhoisServer>, kRegistryCount> servers_;
};

std::ostream& operator<<(std::ostream& out, const RegistryServers::Exchange& e);

// The tool's `--server NAME=HOST:PORT` options for every registry of
// `settings`, and `--ask-special` when they send special-purpose addresses.
std::vector<std::string> ToolServerArguments(const Settings& settings);

// The seven registries every lookup that nobody answers asks, in turn;
// AFRINIC comes after ARIN only when ARIN's record names it.
inline constexpr std::array<Registry, 7> kAskedInTurn = {
    Registry::kJpnic, Registry::kKrnic,  Registry::kApnic, Registry::kArin,
    Registry::kRipe,  Registry::kLacnic, Registry::kRadb};

// The query line the chain sends a registry for an address: RIPE's with
// its "--no-personal" before the address, the others' the address alone.
std::string ChainQuery(Registry r, std::string_view address);

// The address a query line asks about: RIPE's comes after its flag.
std::string_view AddressOfQuery(std::string_view query);

// What each registry answers for an address it does not hold.
Reply NothingHere(Registry r);

// UTF-8 text as the 7-bit ISO-2022-JP bytes JPNIC sends, and back.
std::string Iso2022Jp(std::string_view utf8);
std::string Iso2022JpToUtf8(std::string_view jis);

// A JPNIC reply telling the client to come back later.
Reply JpnicBusy();

// Each registry answers for the address blocks of a few real captures, and
// ARIN also for a made-up block whose contact gives the country, whatever
// else they answer; each answer after `delay`, as a far registry would.
void HoldCapturedAnswers(RegistryServers& servers,
                         std::chrono::milliseconds delay = std::chrono::milliseconds(0));

// The first three numbers (with their dot) of one address for each way a
// lookup against the held answers ends: answered by JPNIC, KRNIC, APNIC,
// ARIN, ARIN through its contact, RIPE, LACNIC, and by nobody.
const std::array<std::string, 8>& HeldBlocks();

// A loopback server that takes `replies.size()` connections, one reply a
// connection, and stops listening as soon as it has accepted the last one:
// every later connection is refused. For follow-up queries whose connection
// must fail after the first exchanges succeeded.
class ListenerForCount {
 public:
  ListenerForCount(std::string address, std::vector<std::string> replies);
  ~ListenerForCount();
  ListenerForCount(const ListenerForCount&) = delete;
  ListenerForCount& operator=(const ListenerForCount&) = delete;

  std::uint16_t port() const { return port_; }
  // The query lines received, without CR LF.
  std::vector<std::string> Queries() const;

 private:
  void Serve(std::vector<std::string> replies);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace ardelink::testing

#endif
