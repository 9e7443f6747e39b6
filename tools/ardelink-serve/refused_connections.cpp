/*
 * Closes sockets in a way that lets the client still read the answer. Refuse sends an answer and
 * passes the socket to CloseGently, which ends the sending side and puts it on a mutex-guarded
 * list. One thread drops whatever input comes on the listed sockets, and closes each when its
 * client has closed or its linger time is over.
 */
#include "refused_connections.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace ardelink::tool::serve {
namespace {

// Reads what the client has sent so far; false once it has closed.
bool Drain(int socket) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) continue;
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace

RefusedConnections::RefusedConnections(std::size_t held, std::chrono::milliseconds linger)
    : held_limit_(held),
      linger_(linger),
      wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      watcher_([this] { Watch(); }) {}

RefusedConnections::~RefusedConnections() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  Wake();
  watcher_.join();
  for (const Held& held : held_) ::close(held.socket);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void RefusedConnections::Wake() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_fd_, &one, sizeof one);
}

void RefusedConnections::Refuse(int socket, std::string_view answer) {
  // Input still unread at a close can make the kernel send a reset, which may cost the client the
  // answer, so it is emptied first.
  Drain(socket);
  // MSG_NOSIGNAL makes a client that has gone a plain error instead of a SIGPIPE; the result is
  // not needed, as the socket is closed either way.
  [[maybe_unused]] const auto sent =
      ::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  CloseGently(socket);
}

void RefusedConnections::CloseGently(int socket) {
  ::shutdown(socket, SHUT_WR);
  {
    // Only the watcher closes a held socket, so the number it polled is
    // never another connection's by the time it closes it.
    const std::lock_guard lock(mutex_);
    // Without a wake descriptor the watcher has ended at its start, and after stopping it takes
    // nothing more, so in both cases the socket is closed below.
    if (wake_fd_ >= 0 && !stopping_ && held_.size() < held_limit_) {
      held_.push_back({socket, Clock::now() + linger_});
      socket = -1;
    }
  }
  if (socket >= 0) {
    ::close(socket);
    return;
  }
  Wake();
}

void RefusedConnections::Watch() {
  if (wake_fd_ < 0) return;  // nothing is held: Refuse closes at once
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    // The poll set is rebuilt in each pass; a socket added during the poll joins the next one,
    // which the wake brings on at once.
    fds.push_back({wake_fd_, POLLIN, 0});
    Clock::time_point next = Clock::now() + std::chrono::seconds(60);
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) return;
      for (const Held& held : held_) {
        fds.push_back({held.socket, POLLIN, 0});
        next = std::min(next, held.until);
      }
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, wait.count())));
    if (ready < 0 && errno != EINTR) return;
    if (fds[0].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto read = ::read(wake_fd_, &count, sizeof count);
    }
    std::vector<int> done;
    const auto now = Clock::now();
    for (std::size_t i = 1; i < fds.size(); ++i) {
      // Runs without the lock, so that other threads can add sockets meanwhile.
      if (fds[i].revents != 0 && !Drain(fds[i].fd)) done.push_back(fds[i].fd);
    }
    const std::lock_guard lock(mutex_);
    std::erase_if(held_, [&](const Held& held) {
      // The time limit holds even for a client that is still sending.
      const bool over = held.until <= now ||
                        std::find(done.begin(), done.end(), held.socket) != done.end();
      if (over) ::close(held.socket);
      return over;
    });
  }
}

}  // namespace ardelink::tool::serve
