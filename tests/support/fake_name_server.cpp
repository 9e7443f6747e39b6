/*
 * Answers DNS queries over UDP from a thread of its own and points the resolver at itself. The
 * constructor binds a port chosen by the system, registers it and starts Serve, which builds each
 * reply from the query's own id and question. The destructor wakes Serve through an eventfd and
 * joins it before the sockets close.
 */
#include "support/fake_name_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/system_calls.h"
#include "support/loopback_address.h"

namespace ardelink::testing {
namespace {

constexpr std::size_t kHeader = 12;
constexpr int kMaxQueries = 10000;  // bounds the server's loop
constexpr std::uint16_t kTypeA = 1;

// The end of the question section (name, type, class), or 0 when the query
// is malformed.
std::size_t QuestionEnd(const unsigned char* q, std::size_t size) {
  // Each label is a length byte and that many bytes, up to a zero byte. For "a.jp" `at` goes 12,
  // 14, 17, and the zero byte, type and class bring the end to 22. A length that leads past the
  // query ends the loop and gives 0.
  std::size_t at = kHeader;
  while (at < size && q[at] != 0) at += 1 + q[at];
  at += 1 + 4;
  return at <= size ? at : 0;
}

void Put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
}

}  // namespace

FakeNameServer::FakeNameServer(Mode mode, const std::string& address) : mode_(mode) {
  address_ = LoopbackAddress(address, 0).sin_addr.s_addr;
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  stop_ = ::eventfd(0, EFD_CLOEXEC);
  sockaddr_in sa = LoopbackAddress("127.0.0.1", 0);
  socklen_t length = sizeof sa;
  // On failure fd_ becomes -1, which listening() reports and which tells the destructor that no
  // thread was started.
  if (fd_ < 0 || stop_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return;
  }
  detail::SetResolverServers("127.0.0.1:" + std::to_string(ntohs(sa.sin_port)));
  thread_ = std::thread([this] { Serve(); });
}

FakeNameServer::~FakeNameServer() {
  if (fd_ >= 0) {
    detail::SetResolverServers("");
    const std::uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    // Joined before the close, so Serve cannot poll a descriptor number that is already closed or
    // reused.
    thread_.join();
    ::close(fd_);
  }
  if (stop_ >= 0) ::close(stop_);
}

void FakeNameServer::Serve() {
  for (int served = 0; served < kMaxQueries; ++served) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
    // Besides the stop event, a minute without a query ends the thread.
    if (::poll(fds, 2, 60000) <= 0 || (fds[1].revents & POLLIN) != 0) return;
    unsigned char query[512];
    sockaddr_in from{};
    socklen_t from_length = sizeof from;
    const ssize_t n = ::recvfrom(fd_, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from),
                                 &from_length);
    if (n < static_cast<ssize_t>(kHeader)) continue;
    ++queries_;
    if (mode_ == Mode::kSilent) continue;
    const auto size = static_cast<std::size_t>(n);
    const std::size_t end = QuestionEnd(query, size);
    if (end == 0) continue;
    // The last four bytes of the question are type and class, high byte first.
    const std::uint16_t type = static_cast<std::uint16_t>(query[end - 4] << 8 | query[end - 3]);
    // In kAddress mode a query of another type, such as AAAA, gets no error and no records.
    const bool answer = mode_ == Mode::kAddress && type == kTypeA;
    std::string reply(reinterpret_cast<const char*>(query), 2);  // the query's id
    // A response, recursion desired and available; NXDOMAIN or no error.
    Put16(reply, static_cast<std::uint16_t>(0x8180 | (mode_ == Mode::kNoSuchName ? 3 : 0)));
    // The four counts of the header: questions, answers, authority and additional records.
    Put16(reply, 1);
    Put16(reply, answer ? 1 : 0);
    Put16(reply, 0);
    Put16(reply, 0);
    // Only the question is echoed. Anything the query carried after it is dropped, in keeping with
    // the zero counts above.
    reply.append(reinterpret_cast<const char*>(query) + kHeader, end - kHeader);
    if (answer) {
      Put16(reply, 0xC00C);  // the name of the question
      Put16(reply, kTypeA);
      Put16(reply, 1);  // IN
      Put16(reply, 0);
      Put16(reply, 60);  // TTL
      Put16(reply, 4);
      // address_ is in network byte order already, so its bytes go out as they lie in memory.
      reply.append(reinterpret_cast<const char*>(&address_), 4);
    }
    ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), from_length);
  }
}

}  // namespace ardelink::testing
