/*
 * Serves scripted WHOIS replies over real loopback TCP connections. An accept thread hands each
 * connection to a thread of its own, which reads the query line, records it, asks the handler for
 * a Reply and acts on its kind. Waits go through State::WaitFor, which also watches a stop event,
 * so Stop can interrupt them and join the threads. The test's thread and the server's threads
 * share the handler and the records under one mutex.
 */
#include "support/fake_whois_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "support/loopback_address.h"

namespace ardelink::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Limits that keep every loop of the server bounded.
constexpr std::size_t kMaxQueryBytes = 64 * 1024;
// When this runs out, the bytes that did arrive are handled as the query.
constexpr milliseconds kQueryReadLimit{3000};
constexpr milliseconds kSendLimit{10000};
constexpr milliseconds kLingerAfterClose{1000};
constexpr milliseconds kLifetime{120000};

// Rounded up, so that 0.3 ms left waits 1 ms instead of spinning on 0. A deadline already past
// gives 0, since poll takes a negative timeout as no limit.
int ToPollTimeout(Clock::time_point deadline) {
  auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

// A TCP socket bound to address:0; returns the descriptor and the port.
std::pair<int, std::uint16_t> BindEphemeral(const std::string& address) {
  sockaddr_in sa = LoopbackAddress(address, 0);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    throw std::runtime_error("bind failed on " + address);
  }
  socklen_t len = sizeof sa;
  // Binding to port 0 lets the system choose, so the port must be read back.
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  return {fd, ntohs(sa.sin_port)};
}

// The query line without its LF and one CR before it.
std::string QueryLine(const std::string& raw) {
  // "x\r\n" gives "x", but "x\r" without LF keeps its CR, since the line was never finished.
  std::string line = raw.substr(0, raw.find('\n'));
  if (raw.find('\n') != std::string::npos && !line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

}  // namespace

Reply Reply::Send(std::string bytes) {
  Reply r;
  r.bytes = std::move(bytes);
  return r;
}

Reply Reply::Chunked(std::string bytes, std::vector<std::size_t> chunks,
                     std::chrono::milliseconds pause) {
  Reply r;
  r.bytes = std::move(bytes);
  r.chunks = std::move(chunks);
  r.pause = pause;
  return r;
}

Reply Reply::CloseSilently() {
  Reply r;
  r.kind = Kind::kCloseSilently;
  return r;
}

Reply Reply::NeverClose() {
  Reply r;
  r.kind = Kind::kNeverClose;
  return r;
}

// With no bytes set, the send before the reset writes nothing.
Reply Reply::Reset() {
  Reply r;
  r.kind = Kind::kReset;
  return r;
}

Reply Reply::ResetAfter(std::string bytes) {
  Reply r = Send(std::move(bytes));
  r.kind = Kind::kReset;
  return r;
}

Reply Reply::Flood(std::string pattern) {
  Reply r = Send(std::move(pattern));
  r.kind = Kind::kFlood;
  return r;
}

// Kept on the heap, so the threads' references to it hold until the destructor has joined them.
struct FakeWhoisServer::State {
  std::string host;
  std::uint16_t port = 0;
  int listener = -1;
  int stop_event = -1;  // readable once Stop() has been called
  Clock::time_point end_of_life;

  // Guards the handler, both query lists and the connection count.
  mutable std::mutex mutex;
  Handler handler = [](std::string_view) { return Reply::CloseSilently(); };
  std::vector<std::string> queries;
  std::vector<std::string> raw_queries;
  std::size_t connection_count = 0;
  // Atomic because connection threads read it without the mutex.
  std::atomic<bool> close_before_reading{false};

  struct Connection {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  // A list, because a running thread keeps a reference to its element, which must stay valid while
  // others come and go.
  std::list<Connection> connections;  // touched by the accept thread only
  std::thread acceptor;
  std::once_flag stopped;

  // Waits until fd is ready for `events`, the server stops, or the deadline.
  // True only when fd is ready.
  bool WaitFor(int fd, short events, Clock::time_point deadline) const {
    deadline = std::min(deadline, end_of_life);
    for (;;) {
      pollfd fds[2] = {{stop_event, POLLIN, 0}, {fd, events, 0}};
      // A negative fd means waiting for the stop event alone.
      int n = poll(fds, fd < 0 ? 1 : 2, ToPollTimeout(deadline));
      if (n < 0 && errno == EINTR) continue;
      // The stop event is looked at first, so a stopping server does not go on with a ready
      // socket.
      if (n <= 0 || fds[0].revents != 0) return false;
      if (fd >= 0 && fds[1].revents != 0) return true;
      if (Clock::now() >= deadline) return false;
    }
  }

  // Sleeps for `pause` unless the server stops first; false when it stops.
  bool Pause(milliseconds pause) const {
    // WaitFor gives false both for a stop and for the time running out, so the stop event is
    // polled once more, without waiting, to tell them apart.
    WaitFor(-1, 0, Clock::now() + pause);
    pollfd p{stop_event, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
  }

  // Reads and discards until the client closes, the server stops, or the
  // deadline.
  void DrainUntilClosed(int fd, Clock::time_point deadline) const {
    while (WaitFor(fd, POLLIN, deadline)) {
      char sink[4096];
      ssize_t n = recv(fd, sink, sizeof sink, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
    }
  }

  void AcceptLoop() {
    while (WaitFor(listener, POLLIN, end_of_life)) {
      // Non-blocking, so that a stalled send or receive returns EAGAIN and the waiting is done in
      // WaitFor, where a stop is noticed.
      int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) continue;
      int one = 1;
      // Without this, small chunks could be held back and merged, and the pauses between them
      // would not reach the client.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      {
        std::lock_guard lock(mutex);
        ++connection_count;
      }
      // Joins finished connections at each new one, so that threads do not pile up over a long
      // run. `done` is the last thing a thread sets, so the join is brief.
      connections.remove_if([](Connection& c) {
        if (!c.done) return false;
        c.thread.join();
        return true;
      });
      Connection& c = connections.emplace_back();
      c.thread = std::thread([this, fd, &c] {
        Serve(fd);
        c.done = true;
      });
    }
  }

  std::string ReadQuery(int fd) const {
    std::string raw;
    auto deadline = Clock::now() + kQueryReadLimit;
    while (raw.find('\n') == std::string::npos && raw.size() < kMaxQueryBytes &&
           WaitFor(fd, POLLIN, deadline)) {
      char buffer[4096];
      // Never asks for more than the limit leaves: with 65000 bytes read, at most 536 more.
      ssize_t n = recv(fd, buffer, std::min(sizeof buffer, kMaxQueryBytes - raw.size()), 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      raw.append(buffer, static_cast<std::size_t>(n));
    }
    return raw;
  }

  bool SendAll(int fd, std::string_view bytes, Clock::time_point deadline) const {
    while (!bytes.empty()) {
      ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // The socket's buffer is full: wait until the client has read some, then try again.
      if (n < 0 && errno == EAGAIN && WaitFor(fd, POLLOUT, deadline)) continue;
      return false;  // the client went away, the server stops, or too slow
    }
    return true;
  }

  void SendReply(int fd, const Reply& reply) const {
    auto deadline = Clock::now() + kSendLimit;
    std::string_view rest = reply.bytes;
    for (std::size_t chunk : reply.chunks) {
      // Chunk sizes may exceed what is left. Ten bytes in chunks 4, 0 and 20 go out as 4, a bare
      // pause, then 6, and the final write has nothing to send.
      std::size_t n = std::min(chunk, rest.size());
      if (!SendAll(fd, rest.substr(0, n), deadline)) return;
      rest.remove_prefix(n);
      if (reply.pause.count() > 0 && !Pause(reply.pause)) return;
    }
    SendAll(fd, rest, deadline);
  }

  // Each turn sends the whole pattern or ends the flood.
  void Flood(int fd, std::string_view pattern) const {
    // SendAll succeeds at once on an empty pattern, so the loop below would spin without end.
    if (pattern.empty()) return;
    auto deadline = Clock::now() + kSendLimit;
    while (SendAll(fd, pattern, deadline)) {
    }
  }

  // Closes after the client has had the chance to read everything: half
  // close, then wait a little for its close, discarding whatever it sends.
  void CloseGracefully(int fd) const {
    shutdown(fd, SHUT_WR);
    // Closing with unread bytes would send a reset, which can cost the client the end of the
    // reply.
    DrainUntilClosed(fd, Clock::now() + kLingerAfterClose);
    close(fd);
  }

  void Serve(int fd) {
    if (close_before_reading) {
      WaitFor(fd, POLLIN, Clock::now() + kQueryReadLimit);
      close(fd);
      return;
    }
    std::string raw = ReadQuery(fd);
    std::string query = QueryLine(raw);
    Handler h;
    {
      std::lock_guard lock(mutex);
      // Recorded before the handler runs, so a client that has its reply can already find its
      // query here. A connection that sent nothing adds an empty string.
      queries.push_back(query);
      raw_queries.push_back(raw);
      // Copied so that it runs outside the lock: a handler that blocks holds up no other
      // connection, and it may call SetHandler itself. Handlers can therefore run on several
      // threads at once.
      h = handler;
    }
    Reply reply = h(query);
    switch (reply.kind) {
      case Reply::Kind::kSend:
        SendReply(fd, reply);
        CloseGracefully(fd);
        break;
      case Reply::Kind::kCloseSilently:
        CloseGracefully(fd);
        break;
      case Reply::Kind::kNeverClose:
        // Until the server stops, or the client gives up first.
        DrainUntilClosed(fd, end_of_life);
        close(fd);
        break;
      case Reply::Kind::kReset: {
        SendReply(fd, reply);
        // Lingering for zero seconds makes close send a reset in place of the normal end.
        linger hard{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close(fd);
        break;
      }
      case Reply::Kind::kFlood:
        Flood(fd, reply.bytes);
        close(fd);
        break;
    }
  }
};

FakeWhoisServer::FakeWhoisServer(std::string address) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.host = std::move(address);
  auto [fd, port] = BindEphemeral(s.host);
  s.listener = fd;
  s.port = port;
  if (listen(fd, SOMAXCONN) != 0) {
    // The destructor does not run when the constructor throws, so the socket is closed here.
    close(fd);
    throw std::runtime_error("listen failed on " + s.host);
  }
  s.stop_event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  s.end_of_life = Clock::now() + kLifetime;
  // Started last, because the thread uses the listener, the stop event and the end of life from
  // its first turn.
  s.acceptor = std::thread([&s] { s.AcceptLoop(); });
}

FakeWhoisServer::~FakeWhoisServer() {
  // Joins the threads before the descriptors they poll are closed.
  Stop();
  close(state_->listener);
  close(state_->stop_event);
}

const std::string& FakeWhoisServer::host() const { return state_->host; }
std::uint16_t FakeWhoisServer::port() const { return state_->port; }

void FakeWhoisServer::SetHandler(Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->handler = std::move(handler);
}

void FakeWhoisServer::AlwaysReply(Reply reply) {
  SetHandler([reply = std::move(reply)](std::string_view) { return reply; });
}

void FakeWhoisServer::Script(std::vector<Reply> replies) {
  // An empty script would make size() - 1 below wrap around.
  if (replies.empty()) replies.push_back(Reply::CloseSilently());
  // Each connection runs its own copy of the handler, and the shared counter keeps the copies on
  // one sequence. With two replies, turns 0, 1 and 2 pick entries 0, 1 and 1.
  auto turn = std::make_shared<std::atomic<std::size_t>>(0);
  SetHandler([replies = std::move(replies), turn](std::string_view) {
    std::size_t i = turn->fetch_add(1);
    return replies[std::min(i, replies.size() - 1)];
  });
}

void FakeWhoisServer::CloseBeforeReading() { state_->close_before_reading = true; }

std::vector<std::string> FakeWhoisServer::Queries() const {
  std::lock_guard lock(state_->mutex);
  return state_->queries;
}

std::vector<std::string> FakeWhoisServer::RawQueries() const {
  std::lock_guard lock(state_->mutex);
  return state_->raw_queries;
}

std::size_t FakeWhoisServer::ConnectionCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->connection_count;
}

void FakeWhoisServer::ForgetQueries() {
  std::lock_guard lock(state_->mutex);
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  std::vector<std::string>().swap(state_->queries);
  std::vector<std::string>().swap(state_->raw_queries);
}

void FakeWhoisServer::Stop() {
  State& s = *state_;
  // Runs once, so the destructor may follow an explicit Stop without joining a thread twice.
  std::call_once(s.stopped, [&s] {
    std::uint64_t one = 1;
    // The event is not read back anywhere, so this one write stays visible to all the waiting
    // threads.
    [[maybe_unused]] ssize_t n = write(s.stop_event, &one, sizeof one);
    // The acceptor goes first: after that no connection can be added while the list is walked.
    s.acceptor.join();
    for (auto& c : s.connections) c.thread.join();
    s.connections.clear();
  });
}

std::uint16_t RefusingPort(const std::string& address) {
  // Kept bound (but never listening) for the life of the process, so that no
  // other socket takes the port meanwhile: connections to it are refused.
  static std::mutex mutex;
  static std::vector<int> held;
  auto [fd, port] = BindEphemeral(address);
  std::lock_guard lock(mutex);
  held.push_back(fd);
  return port;
}

}  // namespace ardelink::testing
