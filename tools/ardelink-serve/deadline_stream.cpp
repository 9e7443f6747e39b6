/*
 * Gives the HTTP library a socket stream whose reads share a deadline for the request and whose
 * writes each have a stall limit. Reads first hand out the bytes in head_, then take from the
 * socket. WaitFor does the waiting for both directions, and for reads it also watches stop_fd_.
 * StartRequest must be called before each request is read, since it sets the read deadlines and
 * clears the timeout mark.
 */
#include "deadline_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace ardelink::tool::serve {
namespace {

// One mark per thread, so RequestTimedOut must be asked on the thread that did the reading.
thread_local bool request_timed_out = false;

void AddressText(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

}  // namespace

DeadlineStream::DeadlineStream(int socket, int stop_fd, const ConnectionLimits& limits,
                               std::string head)
    : socket_(socket),
      stop_fd_(stop_fd),
      limits_(limits),
      head_(std::move(head)),
      request_deadline_(Clock::now()),
      read_deadline_(request_deadline_) {}

void DeadlineStream::StartRequest() {
  const auto now = Clock::now();
  request_deadline_ = now + limits_.request_read;
  // The earlier limit wins: with 10 s for headers and 30 s for the request, reads stop at 10 s.
  read_deadline_ = std::min(request_deadline_, now + limits_.header_read);
  request_timed_out = false;
}

bool DeadlineStream::WaitFor(short events, Clock::time_point deadline) const {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Cut to whole milliseconds, so less than one left counts as passed.
    if (left.count() <= 0) return false;
    // Stopping ends reads (of requests not yet served), never the writes
    // that finish a response.
    const bool watch_stop = (events & POLLIN) != 0;
    // Each wait is capped at 60 s so the number fits poll's int; a wait that ends early just goes
    // round again. An unwatched stop_fd_ keeps its revents at 0.
    pollfd fds[2] = {{socket_, events, 0}, {stop_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, watch_stop ? 2 : 1,
                             static_cast<int>(std::min<long long>(left.count(), 60000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents != 0) return false;
    if (fds[0].revents & events) return true;
    if (fds[0].revents != 0) return (events & POLLIN) != 0;  // let recv report the close or error
  }
}

bool DeadlineStream::is_readable() const {
  return head_given_ < head_.size() || WaitFor(POLLIN, read_deadline_);
}

bool DeadlineStream::is_writable() const {
  // Counted afresh for each wait, so a long response may go on as long as the client keeps taking
  // bytes.
  return WaitFor(POLLOUT, Clock::now() + limits_.write_stall);
}

bool DeadlineStream::RequestTimedOut() { return request_timed_out; }

ssize_t DeadlineStream::read(char* ptr, size_t size) {
  if (head_given_ < head_.size()) {
    const std::size_t given = std::min(size, head_.size() - head_given_);
    std::copy_n(head_.data() + head_given_, given, ptr);
    head_given_ += given;
    // Assigning a new string lets go of the buffer, which a kept connection would otherwise hold
    // on to.
    if (head_given_ == head_.size()) head_ = std::string();
    if (head_.empty()) head_given_ = 0;
    return static_cast<ssize_t>(given);
  }
  for (;;) {
    if (!is_readable()) {
      // Tells a passed deadline from a wait ended by stopping or by a poll error.
      request_timed_out = Clock::now() >= read_deadline_;
      return -1;
    }
    const ssize_t got = ::recv(socket_, ptr, size, MSG_DONTWAIT);
    // The socket can turn out empty after poll called it ready; waiting again keeps the same
    // deadline.
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return got;
  }
}

ssize_t DeadlineStream::write(const char* ptr, size_t size) {
  for (;;) {
    if (!is_writable()) return -1;
    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
    // process. Fewer bytes than asked may be sent, and the count says how many.
    const ssize_t sent = ::send(socket_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return sent;
  }
}

void DeadlineStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // On failure, ip and port keep what the caller put in them.
  if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    AddressText(address, ip, port);
  }
}

void DeadlineStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    AddressText(address, ip, port);
  }
}

}  // namespace ardelink::tool::serve
