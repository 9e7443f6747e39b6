#ifndef ARDELINK_PLATFORM_SYSTEM_CALLS_H
#define ARDELINK_PLATFORM_SYSTEM_CALLS_H

#include <poll.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ardelink::detail {

// Repeats a system call that was interrupted by a signal. Bounded: a call
// interrupted this often in a row reports the EINTR.
template <typename Call>
auto RetryOnEintr(Call call) -> decltype(call()) {
  constexpr int kMaxInterruptions = 100;
  for (int i = 0;; ++i) {
    auto result = call();
    if (result != -1 || errno != EINTR || i == kMaxInterruptions) return result;
  }
}

// The system calls of the socket layer that tests may replace, so that they
// can watch or shape what the transport does without a network: each is one
// process-wide pointer. Replace them only while no exchange runs; a null
// pointer puts the system's own back. Each setter returns the previous one.

// Creates a non-blocking IPv4 TCP socket; a descriptor, or -1 with errno.
using SocketFunction = int (*)();
using RecvFunction = ssize_t (*)(int fd, void* buffer, std::size_t size);
using SendFunction = ssize_t (*)(int fd, const void* bytes, std::size_t size);
using CloseFunction = int (*)(int fd);
// Resolves a host name to one IPv4 address in network byte order, giving
// up after `timeout_ms`; returns 0, or a getaddrinfo error code (EAI_...),
// EAI_AGAIN when the time ran out.
using ResolveFunction = int (*)(const char* name, std::uint32_t* address, int timeout_ms);
// Starts connecting to an IPv4 address and port, both in network byte order;
// 0, or -1 with errno.
using ConnectFunction = int (*)(int fd, std::uint32_t address, std::uint16_t port);
// Sets O_NONBLOCK; 0, or -1 with errno.
using NonBlockingFunction = int (*)(int fd);
// poll(2) over `count` (0 or 1) descriptors.
using PollFunction = int (*)(pollfd* fds, nfds_t count, int timeout_ms);
// The bytes waiting to be read (FIONREAD); 0 when that cannot be told.
using BytesWaitingFunction = int (*)(int fd);
// The socket's pending error (SO_ERROR), 0 for none; errno when it cannot
// be read.
using PendingErrorFunction = int (*)(int fd);

SocketFunction SetSocketFunction(SocketFunction f);
RecvFunction SetRecvFunction(RecvFunction f);
SendFunction SetSendFunction(SendFunction f);
CloseFunction SetCloseFunction(CloseFunction f);
ResolveFunction SetResolveFunction(ResolveFunction f);
// The rest of a socket's life, for a replacement that is no socket at all:
// with these and the ones above a test serves whole exchanges in process.
ConnectFunction SetConnectFunction(ConnectFunction f);
NonBlockingFunction SetNonBlockingFunction(NonBlockingFunction f);
PollFunction SetPollFunction(PollFunction f);
BytesWaitingFunction SetBytesWaitingFunction(BytesWaitingFunction f);
PendingErrorFunction SetPendingErrorFunction(PendingErrorFunction f);

// The system's own calls, for a replacement that passes through.
int SystemSocket();
ssize_t SystemRecv(int fd, void* buffer, std::size_t size);
ssize_t SystemSend(int fd, const void* bytes, std::size_t size);
int SystemClose(int fd);
// The asynchronous resolver (dns_resolver.cpp), waiting in poll().
int SystemResolve(const char* name, std::uint32_t* address, int timeout_ms);
int SystemConnect(int fd, std::uint32_t address, std::uint16_t port);
int SystemNonBlocking(int fd);
int SystemPoll(pollfd* fds, nfds_t count, int timeout_ms);
int SystemBytesWaiting(int fd);
int SystemPendingError(int fd);

// What the socket layer calls: the replacement when one is set.
int CallSocket();
ssize_t CallRecv(int fd, void* buffer, std::size_t size);
ssize_t CallSend(int fd, const void* bytes, std::size_t size);
int CallClose(int fd);
int CallResolve(const char* name, std::uint32_t* address, int timeout_ms);
int CallConnect(int fd, std::uint32_t address, std::uint16_t port);
int CallNonBlocking(int fd);
int CallPoll(pollfd* fds, nfds_t count, int timeout_ms);
int CallBytesWaiting(int fd);
int CallPendingError(int fd);

// The DNS servers the system's resolver asks in place of the machine's own,
// as "host:port,host:port"; empty (the default) for the machine's own. Lets
// a test aim it at a loopback server that never answers.
void SetResolverServers(const std::string& servers);
std::string ResolverServers();

}  // namespace ardelink::detail

#endif
