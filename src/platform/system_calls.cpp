/*
 * Routes the socket layer's calls through process-wide pointers that start out null. Each Call
 * function runs the replacement its pointer names, or the matching System function when there is
 * none. The System functions never look at these pointers, so a replacement can pass through to
 * them without calling itself. The resolver's server list is shared by all threads too, under a
 * mutex.
 */
#include "platform/system_calls.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace ardelink::detail {
namespace {

std::atomic<SocketFunction> socket_function{nullptr};
std::atomic<RecvFunction> recv_function{nullptr};
std::atomic<SendFunction> send_function{nullptr};
std::atomic<CloseFunction> close_function{nullptr};
std::atomic<ResolveFunction> resolve_function{nullptr};

std::mutex resolver_servers_mutex;
std::string resolver_servers;

}  // namespace

SocketFunction SetSocketFunction(SocketFunction f) { return socket_function.exchange(f); }
RecvFunction SetRecvFunction(RecvFunction f) { return recv_function.exchange(f); }
SendFunction SetSendFunction(SendFunction f) { return send_function.exchange(f); }
CloseFunction SetCloseFunction(CloseFunction f) { return close_function.exchange(f); }
ResolveFunction SetResolveFunction(ResolveFunction f) { return resolve_function.exchange(f); }

// Both flags are set as the descriptor is created, so a fork and exec in another thread cannot
// inherit it in between.
int SystemSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

ssize_t SystemRecv(int fd, void* buffer, std::size_t size) {
  // Up to 101 attempts, as i runs from 0 to 100 before an EINTR is handed back.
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

int CallSocket() {
  // Loaded once, so the pointer tested for null is the one that gets called.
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

void SetResolverServers(const std::string& servers) {
  const std::lock_guard lock(resolver_servers_mutex);
  resolver_servers = servers;
}

std::string ResolverServers() {
  // The copy is made under the lock, so a later replacement of the list cannot change it.
  const std::lock_guard lock(resolver_servers_mutex);
  return resolver_servers;
}

}  // namespace ardelink::detail
