/*
 * Holds sockets in one poll() thread until the head of their next request is in, the client closes
 * or the time is up. Admit puts a socket on a mutex-guarded list and wakes the thread; Watch takes
 * the list over, reads without blocking, and hands each finished socket to the ready callback or
 * to the refused connections, or closes it. The gate owns an admitted socket until that handover.
 * The count of held sockets goes up in Admit and down at the end of a Watch pass.
 */
#include "header_gate.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <utility>

namespace ardelink::tool::serve {
namespace {

// Longer than any head the server takes: handed on, it is refused there.
constexpr std::size_t kLongestHead = 64 * 1024;

enum class Reading { kMore, kHead, kClosed };

// Reads what has come; a head is complete at its empty line.
Reading ReadSome(int socket, std::string& head) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Reading::kMore;
    if (got <= 0) return Reading::kClosed;
    // The end mark may straddle two reads, so the search starts 3 bytes back: with 17 bytes held
    // that end in \r\n\r, it starts at 14 and finds the mark once the last \n comes.
    const std::size_t from = head.size() < 3 ? 0 : head.size() - 3;
    head.append(buffer, static_cast<std::size_t>(got));
    // Bytes after the empty line stay in the head: they are already off the socket and belong to
    // the body or to a pipelined request.
    if (head.find("\r\n\r\n", from) != std::string::npos ||
        head.find("\n\n", from) != std::string::npos || head.size() >= kLongestHead) {
      return Reading::kHead;
    }
  }
}

}  // namespace

// The thread is the last member, so it starts only when everything Watch uses is set up.
HeaderGate::HeaderGate(Ready ready, RefusedConnections& refused, Answers answers,
                       const ConnectionLimits& limits, std::size_t held)
    : ready_(std::move(ready)),
      refused_(refused),
      answers_(std::move(answers)),
      limits_(limits),
      held_limit_(held),
      wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      watcher_([this] { Watch(); }) {}

HeaderGate::~HeaderGate() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  Wake();
  watcher_.join();
  // These were admitted after the watcher last took the list; the ones it had taken it closes
  // itself.
  for (const Arriving& arriving : admitted_) ::close(arriving.socket);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

// The eventfd keeps its count until it is read, so a wake sent before the watcher is in poll() is
// not lost.
void HeaderGate::Wake() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_fd_, &one, sizeof one);
}

void HeaderGate::Admit(int socket, std::size_t served) {
  const auto limit = served == 0 ? limits_.header_read : limits_.keep_alive;
  {
    const std::lock_guard lock(mutex_);
    if (wake_fd_ >= 0 && !stopping_ && held_ < held_limit_) {
      ++held_;
      admitted_.push_back({socket, Clock::now() + limit, served, {}});
      // -1 marks the socket as the watcher's, which may already be using it once the lock is
      // released.
      socket = -1;
    }
  }
  if (socket < 0) {
    Wake();
  } else if (served == 0) {
    refused_.Refuse(socket, answers_.busy);
  } else {
    refused_.CloseGently(socket);
  }
}

void HeaderGate::Watch() {
  if (wake_fd_ < 0) return;  // nothing is admitted
  std::vector<Arriving> arriving;
  std::vector<pollfd> fds;
  for (;;) {
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) break;
      std::move(admitted_.begin(), admitted_.end(), std::back_inserter(arriving));
      admitted_.clear();
    }
    fds.assign(1, pollfd{wake_fd_, POLLIN, 0});
    Clock::time_point next = Clock::now() + std::chrono::seconds(60);
    for (const Arriving& one : arriving) {
      fds.push_back({one.socket, POLLIN, 0});
      next = std::min(next, one.until);
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
    const int ready =
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, wait.count())));
    if (ready < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto read = ::read(wake_fd_, &count, sizeof count);
    }
    const auto now = Clock::now();
    std::size_t handed = 0;
    std::vector<Arriving> waiting;
    for (std::size_t i = 0; i < arriving.size(); ++i) {
      Arriving& one = arriving[i];
      const bool idle = one.head.empty();
      // Entry 0 of fds is the wake descriptor, so socket i has entry i + 1; arriving must not
      // change between the poll and this loop.
      const Reading reading = fds[i + 1].revents != 0 ? ReadSome(one.socket, one.head)
                                                      : Reading::kMore;
      // A kept-alive connection's next request has the header limit from
      // its first byte.
      if (idle && !one.head.empty() && one.served > 0) {
        one.until = std::min(one.until, now + limits_.header_read);
      }
      ++handed;
      // A head completed in this pass is handed on even if its time has just run out, since the
      // deadline is looked at last.
      if (reading == Reading::kHead) {
        ready_(one.socket, std::move(one.head), one.served);
      } else if (reading == Reading::kClosed) {
        ::close(one.socket);
      } else if (one.until <= now && one.head.empty() && one.served > 0) {
        refused_.CloseGently(one.socket);  // kept alive, and no next request
      } else if (one.until <= now) {
        refused_.Refuse(one.socket, answers_.late);
      } else {
        --handed;
        waiting.push_back(std::move(one));
      }
    }
    arriving = std::move(waiting);
    const std::lock_guard lock(mutex_);
    held_ -= handed;
  }
  for (const Arriving& one : arriving) ::close(one.socket);
}

}  // namespace ardelink::tool::serve
