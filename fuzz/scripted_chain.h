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
#include <map>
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
    Registry registry;
    std::string query;  // without its CR LF
    std::string answer;  // empty for a fault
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
    answers_ = std::move(answers);
    next_ = 0;
    exchanges_.clear();
    connections_.clear();
    next_handle_ = kFirstHandle;  // the last lookup closed all it opened
  }

  const std::vector<Exchange>& exchanges() const { return exchanges_; }

 private:
  // Far above any descriptor of the process, so none is taken for one.
  static constexpr int kFirstHandle = 1 << 24;

  struct Connection {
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

  static Connection* Find(int fd) {
    auto it = current_->connections_.find(fd);
    return it == current_->connections_.end() ? nullptr : &it->second;
  }

  static const std::string& AnswerOf(const Connection& c) {
    return current_->exchanges_[c.exchange].answer;
  }

  static std::size_t Waiting(const Connection& c) {
    return c.answered ? AnswerOf(c).size() - c.read : 0;
  }

  std::string NextAnswer() { return next_ < answers_.size() ? answers_[next_++] : std::string(); }

  static int Socket() {
    const int fd = current_->next_handle_++;
    current_->connections_[fd] = Connection{};
    return fd;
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
    std::string answer = current_->NextAnswer();
    c->refused = answer == kRefused;
    c->reset = answer == kReset;
    c->exchange = current_->exchanges_.size();
    if (c->refused || c->reset) answer.clear();
    current_->exchanges_.push_back(
        {static_cast<Registry>(registry), {}, std::move(answer), c->refused, c->reset});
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
      current_->exchanges_[c->exchange].query = c->query.substr(0, end);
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
    std::memcpy(buffer, AnswerOf(*c).data() + c->read, n);
    c->read += n;
    return static_cast<ssize_t>(n);  // 0 once all is read: the registry closed
  }

  static int Close(int fd) {
    current_->connections_.erase(fd);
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
  std::vector<std::string> answers_;
  std::size_t next_ = 0;
  std::vector<Exchange> exchanges_;
  std::map<int, Connection> connections_;
  int next_handle_ = kFirstHandle;
};

}  // namespace ardelink::fuzzing

#endif
