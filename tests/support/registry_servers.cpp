/*
 * Puts a fake whois server on a loopback address of its own for each registry and scripts what it
 * answers. A query reaches a handler that, under one shared mutex, logs it and picks a held reply
 * by prefix or else the next one of that registry's sequence. A test sets replies with Answer and
 * Hold, takes hosts and ports from MakeSettings, runs its lookups and then reads Exchanges or
 * Queries. Around this stand ready-made replies, ISO-2022-JP conversion, and a separate listener
 * that serves a fixed number of connections and then refuses more.
 */
#include "support/registry_servers.h"

#include <arpa/inet.h>
#include <iconv.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>

#include "support/test_data.h"

namespace ardelink::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// How long the listener waits for a client at most, in all.
constexpr milliseconds kListenerLifetime{10000};
// The longest single poll, so the accept loop looks at its stop flag and deadline about every 20
// ms.
constexpr milliseconds kListenerStep{20};

// The trailing space belongs to the prefix: cutting the whole of it off a query leaves the bare
// address.
constexpr std::string_view kRipeFlags = "--no-personal ";

}  // namespace

RegistryServers::RegistryServers() {
  for (std::size_t i = 0; i < kRegistryCount; ++i) {
    const auto r = static_cast<Registry>(i);
    // The list must never be empty, because the handler takes the last index as size() - 1. One
    // entry is enough, as the last reply repeats.
    log_->replies[i] = {NothingHere(r)};
    servers_[i] = std::make_unique<FakeWhoisServer>(Host(r));
    servers_[i]->SetHandler([log = log_, r, i](std::string_view query) {
      // One mutex serves all registries, so exchanges has a single order across them, and logging
      // a query and choosing its reply are one step.
      std::lock_guard<std::mutex> hold(log->mutex);
      log->exchanges.push_back({r, std::string(query)});
      const std::string_view address = AddressOfQuery(query);
      for (const auto& [prefix, reply] : log->holdings[i]) {
        if (query.starts_with(prefix) || address.starts_with(prefix)) return reply;
      }
      const std::vector<Reply>& replies = log->replies[i];
      // With two replies, the first query gets index 0, the second 1, and the third and later ones
      // stay at 1.
      const std::size_t n = std::min(log->used[i]++, replies.size() - 1);
      return replies[n];
    });
  }
}

// The servers are stopped before any member is destroyed, while the state their handlers use still
// exists.
RegistryServers::~RegistryServers() {
  for (auto& server : servers_) server->Stop();
}

void RegistryServers::Answer(Registry r, Reply reply) { Answer(r, std::vector<Reply>{reply}); }

// Replaces the whole sequence and starts it again at its first reply; held prefixes stay and still
// come first. An empty list becomes one silent close, which keeps the list non-empty for the
// handler.
void RegistryServers::Answer(Registry r, std::vector<Reply> replies) {
  if (replies.empty()) replies.push_back(Reply::CloseSilently());
  std::lock_guard<std::mutex> hold(log_->mutex);
  log_->replies[Index(r)] = std::move(replies);
  log_->used[Index(r)] = 0;
}

// Appends, so where two prefixes both match a query, the one held earlier answers.
void RegistryServers::Hold(Registry r, std::string prefix, Reply reply) {
  std::lock_guard<std::mutex> hold(log_->mutex);
  log_->holdings[Index(r)].emplace_back(std::move(prefix), std::move(reply));
}

// Returns a copy made under the lock; queries that arrive later do not show up in it.
std::vector<RegistryServers::Exchange> RegistryServers::Exchanges() const {
  std::lock_guard<std::mutex> hold(log_->mutex);
  return log_->exchanges;
}

std::ostream& operator<<(std::ostream& out, const RegistryServers::Exchange& e) {
  return out << RegistryName(e.registry) << ": \"" << e.query << "\"";
}

std::string RegistryServers::Host(Registry r) {
  return "127.0.0." + std::to_string(2 + static_cast<int>(r));
}

Settings RegistryServers::MakeSettings(milliseconds wait_limit) const {
  Settings settings;
  // Index i must mean the same registry in settings.servers and servers_; both follow the Registry
  // value.
  for (std::size_t i = 0; i < kRegistryCount; ++i) {
    settings.servers[i].host = servers_[i]->host();
    settings.servers[i].port = servers_[i]->port();
  }
  settings.wait_limit = wait_limit;
  settings.clock_tick = milliseconds(10);
  settings.jpnic_busy_wait = milliseconds(10);
  // The suites hold documentation addresses: these registries are asked.
  settings.ask_special = true;
  return settings;
}

// Grouped by registry from each server's own record, so the order between registries is lost;
// Exchanges keeps it.
std::array<std::vector<std::string>, kRegistryCount> RegistryServers::Queries() const {
  std::array<std::vector<std::string>, kRegistryCount> all;
  for (std::size_t i = 0; i < kRegistryCount; ++i) all[i] = servers_[i]->Queries();
  return all;
}

// The result is a view into query and must not outlive its text.
std::string_view AddressOfQuery(std::string_view query) {
  return query.starts_with(kRipeFlags) ? query.substr(kRipeFlags.size()) : query;
}

std::string ChainQuery(Registry r, std::string_view address) {
  return (r == Registry::kRipe ? std::string(kRipeFlags) : std::string()) + std::string(address);
}

Reply NothingHere(Registry r) {
  switch (r) {
    case Registry::kJpnic:
      return Reply::Send(
          "[ JPNIC database provides information regarding IP address and ASN. Its use   ]\r\n"
          "[ is restricted to network administration purposes. For further information,  ]\r\n"
          "[ use 'whois -h whois.nic.ad.jp help'. To only display English output,        ]\r\n"
          "[ add '/e' at the end of command, e.g. 'whois -h whois.nic.ad.jp xxx/e'.      ]\r\n"
          "\r\n"
          "No match!!\r\n"
          "\r\n");
    case Registry::kKrnic:
      return Reply::Send("query : x\n\n No Match \n");
    case Registry::kApnic:
      return Reply::Send(
          "% [whois.apnic.net]\n"
          "% Whois data copyright terms    http://www.apnic.net/db/dbcopyright.html\n"
          "\n"
          "%ERROR:101: no entries found\n");
    case Registry::kArin:
      // A record that names another registry: ARIN hands on.
      return Reply::Send(
          "\n"
          "OrgName:    RIPE Network Coordination Centre\n"
          "OrgID:      RIPE\n"
          "Country:    NL\n");
    case Registry::kRipe:
      return Reply::Send(
          "% This is the RIPE Database query service.\n"
          "% The objects are in RPSL format.\n"
          "\n"
          "%ERROR:101: no entries found\n");
    case Registry::kLacnic:
      return Reply::Send(
          "\r\n% Joint Whois - whois.lacnic.net\r\n"
          "%  This server accepts single ASN, IPv4 or IPv6 queries\r\n"
          "\r\n"
          "% Not assigned to LACNIC\r\n"
          "\r\n");
    case Registry::kRadb:
      return Reply::Send("%  No entries found for the selected source(s).\n");
    case Registry::kAfrinic:
      return Reply::Send(
          "% This is the AfriNIC Whois server.\n"
          "\n"
          "%ERROR:101: no entries found\n");
  }
  // Reached only by a value that is none of the enumerators.
  return Reply::CloseSilently();
}

void HoldCapturedAnswers(RegistryServers& servers, milliseconds delay) {
  struct Holding {
    Registry registry;
    std::string prefix;
    std::string reply;
  };
  // The 198.51.100. record names the handle EX12-ARIN, which is held as a prefix of its own: the
  // country is not in the first record but in the answer to a query for that handle.
  const std::vector<Holding> holdings = {
      {Registry::kJpnic, "192.41.192.",
       ReadTestData("real/jpnic/whoisclientnet-192.41.192.0-ja-fragment.iso2022jp.bin")},
      {Registry::kKrnic, "211.222.66.",
       ReadTestData("real/krnic/idx76299059178-211.222.66.x-oldest-format-fragment.txt")},
      {Registry::kApnic, "210.107.",
       ReadTestData("real/apnic/ipwhois-210.107.73.73-kr-with-krnic-mirror.txt")},
      {Registry::kArin, "204.115.",
       ReadTestData("real/arin/idx56808436717-204.115.2.65-old-single-record-2006.txt")},
      {Registry::kArin, "198.51.100.",
       "OrgName:    Example Networks Inc.\nNetRange:   198.51.100.0 - 198.51.100.255\n"
       "Parent:     NET-198-0-0-0-0\nTechHandle: EX12-ARIN\n"},
      {Registry::kArin, "EX12-ARIN", "Handle:     EX12-ARIN\nCountry:    CA\n"},
      {Registry::kRipe, "62.97.102.",
       ReadTestData("real/ripe/phpwhois-62.97.102.115-small-assignment-unfiltered.txt")},
      {Registry::kLacnic, "200.44.", ReadTestData("real/lacnic/phpwhois-200.44.33.31-ve-cidr.txt")},
  };
  for (const auto& h : holdings) {
    servers.Hold(h.registry, h.prefix,
                 delay.count() > 0 ? Reply::Chunked(h.reply, {0}, delay) : Reply::Send(h.reply));
  }
}

// The first seven blocks fall under prefixes that HoldCapturedAnswers holds, some of them wider
// (210.107.73. under 210.107.). The last, 192.0.2., is held by no registry, so it shows a lookup
// that finds nothing. Each ends in a dot, ready for a last octet.
const std::array<std::string, 8>& HeldBlocks() {
  static const std::array<std::string, 8> blocks = {"192.41.192.", "211.222.66.", "210.107.73.",
                                                    "204.115.2.",  "198.51.100.", "62.97.102.",
                                                    "200.44.33.",  "192.0.2."};
  return blocks;
}

namespace {

std::string Convert(const char* to, const char* from, std::string_view text) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no converter");
  std::string in(text);
  // Room for escape sequences: one three-byte kanji becomes two bytes between two three-byte
  // escapes, eight in all, where 3 * 4 + 16 gives 28.
  std::string out(in.size() * 4 + 16, '\0');
  char* src = in.data();
  std::size_t src_left = in.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  const std::size_t done = iconv(cd, &src, &src_left, &dst, &dst_left);
  // Back to the initial shift state at the end.
  iconv(cd, nullptr, nullptr, &dst, &dst_left);
  // Closed before the result is checked, so the throw below does not leak the converter.
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) throw std::runtime_error("not convertible");
  out.resize(out.size() - dst_left);
  return out;
}

}  // namespace

std::string Iso2022Jp(std::string_view utf8) { return Convert("ISO-2022-JP", "UTF-8", utf8); }

std::string Iso2022JpToUtf8(std::string_view jis) { return Convert("UTF-8", "ISO-2022-JP", jis); }

// The text is written in UTF-8 and encoded here; the ASCII banner comes out unchanged and only the
// Japanese line gains escape sequences.
Reply JpnicBusy() {
  return Reply::Send(Iso2022Jp(
      "[ JPNIC database provides information regarding IP address and ASN. Its use   ]\r\n"
      "[ is restricted to network administration purposes. For further information,  ]\r\n"
      "[ use 'whois -h whois.nic.ad.jp help'. To only display English output,        ]\r\n"
      "[ add '/e' at the end of command, e.g. 'whois -h whois.nic.ad.jp xxx/e'.      ]\r\n"
      "\r\n"
      "短時間に大量の問い合わせがありました。しばらくしてから再度お試しください。\r\n"));
}

// The mutex guards queries; stop is atomic because the accept loop reads it without the lock.
struct ListenerForCount::Shared {
  std::mutex mutex;
  std::vector<std::string> queries;
  std::atomic<bool> stop{false};
};

ListenerForCount::ListenerForCount(std::string address, std::vector<std::string> replies)
    : shared_(std::make_shared<Shared>()) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the kernel pick a free port, which getsockname reads back below.
  addr.sin_port = 0;
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) throw std::runtime_error("address");
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("bind/listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, since Serve uses listen_fd_ at once. The thread holds this, so the destructor
  // has to join it.
  thread_ = std::thread([this, r = std::move(replies)]() mutable { Serve(std::move(r)); });
}

// The join comes before the close because Serve also closes and resets listen_fd_. The flag ends
// only the wait for a client; a read already begun runs to its own limit.
ListenerForCount::~ListenerForCount() {
  shared_->stop = true;
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::vector<std::string> ListenerForCount::Queries() const {
  std::lock_guard<std::mutex> hold(shared_->mutex);
  return shared_->queries;
}

void ListenerForCount::Serve(std::vector<std::string> replies) {
  // One deadline for all clients together, not one for each. Clients are served one at a time, the
  // nth connection getting the nth reply.
  const auto give_up = steady_clock::now() + kListenerLifetime;
  for (std::size_t n = 0; n < replies.size(); ++n) {
    int client = -1;
    while (client < 0 && !shared_->stop && steady_clock::now() < give_up) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(kListenerStep.count())) > 0) {
        client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      }
    }
    if (client < 0) break;
    // The listener closes before the last client is answered, so a client that connects again on
    // getting that answer is refused. With two replies this happens at n = 1.
    if (n + 1 == replies.size()) {
      // From here on connections are refused.
      ::close(listen_fd_);
      listen_fd_ = -1;
    }
    std::string query;
    char buf[512];
    const auto read_until = steady_clock::now() + milliseconds(2000);
    // A query may come in pieces, so reading goes on to the line end, two seconds or 4096 bytes.
    // If the client hangs up first, what came so far, even nothing, is still logged and answered.
    while (query.find('\n') == std::string::npos && steady_clock::now() < read_until &&
           query.size() < 4096) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(kListenerStep.count())) <= 0) continue;
      const ssize_t got = ::recv(client, buf, sizeof buf, 0);
      if (got <= 0) break;
      query.append(buf, static_cast<std::size_t>(got));
    }
    while (!query.empty() && (query.back() == '\n' || query.back() == '\r')) query.pop_back();
    {
      // Logged before the reply goes out, so a client that has its answer finds its query in
      // Queries().
      std::lock_guard<std::mutex> hold(shared_->mutex);
      shared_->queries.push_back(query);
    }
    const std::string& reply = replies[n];
    std::size_t sent = 0;
    while (sent < reply.size()) {
      // send may take only part of the reply. MSG_NOSIGNAL turns a client that has hung up into an
      // error return, where SIGPIPE would end the test process.
      const ssize_t put = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (put <= 0) break;
      sent += static_cast<std::size_t>(put);
    }
    ::close(client);
  }
  // Still open when the loop broke off early or there were no replies; -1 tells the destructor
  // that nothing is left to close.
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
  }
}

std::vector<std::string> ToolServerArguments(const Settings& settings) {
  std::vector<std::string> arguments;
  if (settings.ask_special) arguments.push_back("--ask-special");
  for (std::size_t i = 0; i < kRegistryCount; ++i) {
    const auto registry = static_cast<Registry>(i);
    const RegistryServer& server = settings.server(registry);
    arguments.push_back("--server");
    arguments.push_back(std::string(RegistryName(registry)) + "=" + server.host + ":" +
                        std::to_string(server.port));
  }
  return arguments;
}

}  // namespace ardelink::testing
