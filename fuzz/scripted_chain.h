#ifndef ARDELINK_FUZZ_SCRIPTED_CHAIN_H
#define ARDELINK_FUZZ_SCRIPTED_CHAIN_H

// The registries on 127.0.0.2 ... 127.0.0.9, served in process: the socket
// layer's system calls are replaced, so a connection is a number here and
// an answer is bytes in memory, and no thread, descriptor or wait is left
// behind. The n-th exchange, whichever registry it goes to, gets the n-th
// scripted answer; one past the last gets an empty answer (the registry
// closes at once). Two answers are not bytes but
// faults: kRefused (the connection is refused) and kReset (the connection
// is reset once the query is in).
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ardelink/settings.h"
#include "platform/system_calls.h"

namespace ardelink::fuzzing {

class ScriptedChain {
 public:
  static constexpr std::string_view kRefused = "\x01";
  static constexpr std::string_view kReset = "\x02";

  // One exchange as the registry saw it: who was asked what.
  struct Exchange {
    Registry registry = Registry::kJpnic;
    std::string query;        // without its CR LF
    std::string_view answer;  // empty for a fault; bytes of the script
    bool refused = false;
    bool reset = false;
  };

  ScriptedChain() {
    current_ = this;
    using namespace detail;
    previous_ = {SetSocketFunction(&Socket),         SetConnectFunction(&Connect),
                 SetNonBlockingFunction(&NonBlocking), SetSendFunction(&Send),
                 SetRecvFunction(&Recv),             SetCloseFunction(&Close),
                 SetPollFunction(&Poll),             SetBytesWaitingFunction(&BytesWaiting),
                 SetPendingErrorFunction(&PendingError), SetResolveFunction(&Resolve)};
  }

  ~ScriptedChain() {
    using namespace detail;
    SetSocketFunction(previous_.socket);
    SetConnectFunction(previous_.connect);
    SetNonBlockingFunction(previous_.non_blocking);
    SetSendFunction(previous_.send);
    SetRecvFunction(previous_.recv);
    SetCloseFunction(previous_.close);
    SetPollFunction(previous_.poll);
    SetBytesWaitingFunction(previous_.bytes_waiting);
    SetPendingErrorFunction(previous_.pending_error);
    SetResolveFunction(previous_.resolve);
    current_ = nullptr;
  }

  ScriptedChain(const ScriptedChain&) = delete;
  ScriptedChain& operator=(const ScriptedChain&) = delete;

  static std::string Host(Registry r) {
    return "127.0.0." + std::to_string(2 + static_cast<int>(r));
  }

  // The chain aimed at the scripted registries, with limits that only bound
  // a run that goes wrong: nothing here ever has to be waited for.
  Settings MakeSettings() const {
    Settings s;
    for (std::size_t i = 0; i < kRegistryCount; ++i) {
      s.servers[i] = {Host(static_cast<Registry>(i)), 43};
    }
    s.wait_limit = std::chrono::milliseconds(500);
    s.clock_tick = std::chrono::milliseconds(10);
    s.jpnic_busy_wait = std::chrono::milliseconds(0);
    // Each input is a lookup of its own: a refusal must not silence a
    // registry for the inputs after it.
    s.refusal_pause = std::chrono::milliseconds(0);
    return s;
  }

  // The answers of the next lookup; the exchanges of the last one are
  // forgotten.
  void Script(std::vector<std::string> answers) {
    owned_ = std::move(answers);
    answers_.assign(owned_.begin(), owned_.end());
    Restart();
  }

  // The same from one text of answers, each ended by `separator` but the
  // last. The bytes are copied into room kept from one lookup to the next,
  // so that a run of lookups allocates nothing here once warm.
  void Script(std::string_view answers, char separator) {
    bytes_.assign(answers);
    answers_.clear();
    const std::string_view all = bytes_;
    for (std::size_t start = 0;;) {
      const std::size_t end = all.find(separator, start);
      answers_.push_back(all.substr(start, end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    Restart();
  }

  std::span<const Exchange> exchanges() const { return {exchanges_.data(), exchange_count_}; }

 private:
  // Far above any descriptor of the process, so none is taken for one.
  static constexpr int kFirstHandle = 1 << 24;

  struct Connection {
    bool open = false;
    int registry = -1;  // known once connected
    bool refused = false;
    bool reset = false;
    bool answered = false;  // the query line is in and the answer is out
    std::string query;
    std::size_t exchange = 0;  // its entry in exchanges_, once answered
    std::size_t read = 0;      // bytes of the answer taken
  };

  struct Previous {
    detail::SocketFunction socket;
    detail::ConnectFunction connect;
    detail::NonBlockingFunction non_blocking;
    detail::SendFunction send;
    detail::RecvFunction recv;
    detail::CloseFunction close;
    detail::PollFunction poll;
    detail::BytesWaitingFunction bytes_waiting;
    detail::PendingErrorFunction pending_error;
    detail::ResolveFunction resolve;
  };

  // Entries of exchanges_ and connections_ are kept and overwritten, their
  // strings keeping their room.
  void Restart() {
    next_ = 0;
    exchange_count_ = 0;
    for (std::size_t i = 0; i < connection_count_; ++i) connections_[i].open = false;
    connection_count_ = 0;  // the last lookup closed all it opened
  }

  static Connection* Find(int fd) {
    if (fd < kFirstHandle) return nullptr;
    const auto i = static_cast<std::size_t>(fd - kFirstHandle);
    if (i >= current_->connection_count_) return nullptr;
    Connection& c = current_->connections_[i];
    return c.open ? &c : nullptr;
  }

  static std::string_view AnswerOf(const Connection& c) {
    return current_->exchanges_[c.exchange].answer;
  }

  static std::size_t Waiting(const Connection& c) {
    return c.answered ? AnswerOf(c).size() - c.read : 0;
  }

  std::string_view NextAnswer() {
    return next_ < answers_.size() ? answers_[next_++] : std::string_view();
  }

  Exchange& NewExchange() {
    if (exchange_count_ == exchanges_.size()) exchanges_.emplace_back();
    return exchanges_[exchange_count_++];
  }

  static int Socket() {
    ScriptedChain& chain = *current_;
    if (chain.connection_count_ == chain.connections_.size()) chain.connections_.emplace_back();
    Connection& c = chain.connections_[chain.connection_count_];
    c.open = true;
    c.registry = -1;
    c.refused = c.reset = c.answered = false;
    c.query.clear();
    c.exchange = c.read = 0;
    return kFirstHandle + static_cast<int>(chain.connection_count_++);
  }

  static int Connect(int fd, std::uint32_t address, std::uint16_t /*port*/) {
    Connection* c = Find(fd);
    const std::uint32_t host = ntohl(address);
    const std::uint32_t registry = (host & 0xFFu) - 2;
    if (c == nullptr || (host >> 8) != 0x7F0000u || registry >= kRegistryCount) {
      errno = ENETUNREACH;
      return -1;
    }
    c->registry = static_cast<int>(registry);
    // The answer is taken at the connect, so that a refusal uses it up.
    std::string_view answer = current_->NextAnswer();
    c->refused = answer == kRefused;
    c->reset = answer == kReset;
    c->exchange = current_->exchange_count_;
    if (c->refused || c->reset) answer = {};
    Exchange& e = current_->NewExchange();
    e.registry = static_cast<Registry>(registry);
    e.query.clear();
    e.answer = answer;
    e.refused = c->refused;
    e.reset = c->reset;
    errno = EINPROGRESS;
    return -1;
  }

  static int NonBlocking(int fd) {
    if (Find(fd) != nullptr) return 0;
    errno = EBADF;
    return -1;
  }

  static ssize_t Send(int fd, const void* bytes, std::size_t size) {
    Connection* c = Find(fd);
    if (c == nullptr || c->refused) {
      errno = c == nullptr ? EBADF : ENOTCONN;
      return -1;
    }
    c->query.append(static_cast<const char*>(bytes), size);
    const std::size_t end = c->query.find("\r\n");
    if (!c->answered && end != std::string::npos) {
      c->answered = true;
      current_->exchanges_[c->exchange].query.assign(c->query, 0, end);
    }
    return static_cast<ssize_t>(size);
  }

  static ssize_t Recv(int fd, void* buffer, std::size_t size) {
    Connection* c = Find(fd);
    if (c == nullptr) {
      errno = EBADF;
      return -1;
    }
    if (c->answered && c->reset) {
      errno = ECONNRESET;
      return -1;
    }
    if (!c->answered) {
      errno = EAGAIN;
      return -1;
    }
    const std::size_t n = std::min(size, Waiting(*c));
    if (n > 0) std::memcpy(buffer, AnswerOf(*c).data() + c->read, n);
    c->read += n;
    return static_cast<ssize_t>(n);  // 0 once all is read: the registry closed
  }

  static int Close(int fd) {
    if (Connection* c = Find(fd)) c->open = false;
    return 0;
  }

  // What poll(2) would say at once; nothing here becomes ready by waiting,
  // so it never waits.
  static int Poll(pollfd* fds, nfds_t count, int /*timeout_ms*/) {
    if (count == 0) return 0;
    pollfd& p = fds[0];
    const Connection* c = Find(p.fd);
    short ready = 0;
    if (c == nullptr) {
      ready = POLLNVAL;
    } else if (c->refused) {
      ready = POLLOUT | POLLERR | POLLHUP;
    } else if (c->answered && c->reset) {
      ready = POLLIN | POLLERR | POLLHUP;
    } else {
      ready = POLLOUT;
      if (c->answered) ready |= Waiting(*c) > 0 ? POLLIN : POLLIN | POLLRDHUP;
    }
    p.revents = static_cast<short>(ready & (p.events | POLLERR | POLLHUP | POLLNVAL));
    return p.revents != 0 ? 1 : 0;
  }

  static int BytesWaiting(int fd) {
    const Connection* c = Find(fd);
    return c != nullptr && !c->reset ? static_cast<int>(Waiting(*c)) : 0;
  }

  static int PendingError(int fd) {
    const Connection* c = Find(fd);
    if (c == nullptr) return EBADF;
    if (c->refused) return ECONNREFUSED;
    if (c->answered && c->reset) return ECONNRESET;
    return 0;
  }

  // Every server is named by its address; a name would be a mistake here.
  static int Resolve(const char* /*name*/, std::uint32_t* /*address*/, int /*timeout_ms*/) {
    return EAI_NONAME;
  }

  static inline ScriptedChain* current_ = nullptr;

  Previous previous_{};
  std::vector<std::string> owned_;
  std::string bytes_;
  std::vector<std::string_view> answers_;
  std::size_t next_ = 0;
  std::vector<Exchange> exchanges_;
  std::size_t exchange_count_ = 0;
  std::vector<Connection> connections_;
  std::size_t connection_count_ = 0;
};

}  // namespace ardelink::fuzzing

#endif
