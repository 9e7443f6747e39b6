/*
 * Sends each socket-layer call through a process-wide pointer: a Call function loads its pointer
 * and runs the replacement, or the matching System function when the pointer is null. The Set
 * functions swap a pointer and hand back the old one, so that a replacement can be undone. Each
 * pointer is atomic by itself, but replacing several is not one step. The resolver's server list
 * is the other shared state; it is a string and so needs a mutex.
 */
#include "platform/system_calls.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace ardelink::detail {
namespace {

// Null stands for the system's own call. These are constant-initialised, so a call made from
// another file's static initialiser already finds null here, not garbage.
std::atomic<SocketFunction> socket_function{nullptr};
std::atomic<RecvFunction> recv_function{nullptr};
std::atomic<SendFunction> send_function{nullptr};
std::atomic<CloseFunction> close_function{nullptr};
std::atomic<ResolveFunction> resolve_function{nullptr};
std::atomic<ConnectFunction> connect_function{nullptr};
std::atomic<NonBlockingFunction> non_blocking_function{nullptr};
std::atomic<PollFunction> poll_function{nullptr};
std::atomic<BytesWaitingFunction> bytes_waiting_function{nullptr};
std::atomic<PendingErrorFunction> pending_error_function{nullptr};

std::mutex resolver_servers_mutex;
std::string resolver_servers;

}  // namespace

// The exchange reads the old pointer and stores the new one in one step, so no replacement is lost
// between a load and a store. To restore, pass the returned pointer back in.
SocketFunction SetSocketFunction(SocketFunction f) { return socket_function.exchange(f); }
RecvFunction SetRecvFunction(RecvFunction f) { return recv_function.exchange(f); }
SendFunction SetSendFunction(SendFunction f) { return send_function.exchange(f); }
CloseFunction SetCloseFunction(CloseFunction f) { return close_function.exchange(f); }
ResolveFunction SetResolveFunction(ResolveFunction f) { return resolve_function.exchange(f); }
ConnectFunction SetConnectFunction(ConnectFunction f) { return connect_function.exchange(f); }
NonBlockingFunction SetNonBlockingFunction(NonBlockingFunction f) {
  return non_blocking_function.exchange(f);
}
PollFunction SetPollFunction(PollFunction f) { return poll_function.exchange(f); }
BytesWaitingFunction SetBytesWaitingFunction(BytesWaitingFunction f) {
  return bytes_waiting_function.exchange(f);
}
PendingErrorFunction SetPendingErrorFunction(PendingErrorFunction f) {
  return pending_error_function.exchange(f);
}

// Both flags are set as the socket is created. A later fcntl() would leave a moment in which
// another thread's fork and exec could inherit the descriptor.
int SystemSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

ssize_t SystemRecv(int fd, void* buffer, std::size_t size) {
  // At most 101 calls are made, so -1 with EINTR can still come back. A result of 0, the peer's
  // orderly end, passes through unchanged.
  return RetryOnEintr([&] { return ::recv(fd, buffer, size, 0); });
}

ssize_t SystemSend(int fd, const void* bytes, std::size_t size) {
  // A peer that has gone away is an error result, never a SIGPIPE.
  return RetryOnEintr([&] { return ::send(fd, bytes, size, MSG_NOSIGNAL); });
}

int SystemClose(int fd) {
  // Linux releases the descriptor even when close() is interrupted, so it
  // is never repeated.
  return ::close(fd);
}

int SystemConnect(int fd, std::uint32_t address, std::uint16_t port) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  // The port comes in host order and is swapped here: 443 (0x01BB) is stored as the bytes 01 BB.
  // The address is already in network order and must not be swapped again.
  server.sin_port = htons(port);
  server.sin_addr.s_addr = address;
  // Not repeated on EINTR: the connection then goes on by itself.
  return ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server);
}

int SystemNonBlocking(int fd) {
  // F_SETFL replaces the whole set of status flags, so the present ones are read first and kept.
  const int flags = ::fcntl(fd, F_GETFL);
  return flags < 0 ? -1 : ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int SystemPoll(pollfd* fds, nfds_t count, int timeout_ms) { return ::poll(fds, count, timeout_ms); }

int SystemBytesWaiting(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

int SystemPendingError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  // Reading SO_ERROR also clears it: a second call no longer reports the same failure.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

int CallSocket() {
  // Loaded once into a local, so the pointer tested is the pointer called even if a setter runs in
  // between.
  SocketFunction f = socket_function.load();
  return f != nullptr ? f() : SystemSocket();
}

ssize_t CallRecv(int fd, void* buffer, std::size_t size) {
  RecvFunction f = recv_function.load();
  return f != nullptr ? f(fd, buffer, size) : SystemRecv(fd, buffer, size);
}

ssize_t CallSend(int fd, const void* bytes, std::size_t size) {
  SendFunction f = send_function.load();
  return f != nullptr ? f(fd, bytes, size) : SystemSend(fd, bytes, size);
}

int CallClose(int fd) {
  CloseFunction f = close_function.load();
  return f != nullptr ? f(fd) : SystemClose(fd);
}

int CallResolve(const char* name, std::uint32_t* address, int timeout_ms) {
  ResolveFunction f = resolve_function.load();
  return f != nullptr ? f(name, address, timeout_ms) : SystemResolve(name, address, timeout_ms);
}

int CallConnect(int fd, std::uint32_t address, std::uint16_t port) {
  ConnectFunction f = connect_function.load();
  return f != nullptr ? f(fd, address, port) : SystemConnect(fd, address, port);
}

int CallNonBlocking(int fd) {
  NonBlockingFunction f = non_blocking_function.load();
  return f != nullptr ? f(fd) : SystemNonBlocking(fd);
}

int CallPoll(pollfd* fds, nfds_t count, int timeout_ms) {
  PollFunction f = poll_function.load();
  return f != nullptr ? f(fds, count, timeout_ms) : SystemPoll(fds, count, timeout_ms);
}

int CallBytesWaiting(int fd) {
  BytesWaitingFunction f = bytes_waiting_function.load();
  return f != nullptr ? f(fd) : SystemBytesWaiting(fd);
}

int CallPendingError(int fd) {
  PendingErrorFunction f = pending_error_function.load();
  return f != nullptr ? f(fd) : SystemPendingError(fd);
}

void SetResolverServers(const std::string& servers) {
  const std::lock_guard lock(resolver_servers_mutex);
  resolver_servers = servers;
}

std::string ResolverServers() {
  const std::lock_guard lock(resolver_servers_mutex);
  // The copy is made before the lock is released, so the caller's string is its own.
  return resolver_servers;
}

}  // namespace ardelink::detail
