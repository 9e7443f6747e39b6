// The system's resolver: c-ares, driven from poll() on the calling thread,
// so that a resolver which stalls is given up when the wait runs out and
// leaves nothing running behind (a blocking getaddrinfo cannot be called
// off).
#include <ares.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/system_calls.h"

namespace ardelink::detail {
namespace {

// The error code getaddrinfo gives for the same outcome.
int GaiErrorFromAres(int status) {
  switch (status) {
    case ARES_SUCCESS: return 0;
    case ARES_ENOTFOUND:
    case ARES_ENONAME:
    case ARES_EBADNAME: return EAI_NONAME;
    case ARES_ENODATA: return EAI_NODATA;
    case ARES_ETIMEOUT:
    case ARES_ESERVFAIL:
    case ARES_ECONNREFUSED:
    case ARES_EREFUSED:
    case ARES_ECANCELLED:
    case ARES_EDESTRUCTION: return EAI_AGAIN;
    case ARES_ENOMEM: return EAI_MEMORY;
    default: return EAI_FAIL;
  }
}

struct Outcome {
  bool done = false;
  int status = ARES_ENOTFOUND;
  std::uint32_t address = 0;
};

void OnAddresses(void* arg, int status, int /*timeouts*/, ares_addrinfo* result) {
  auto* outcome = static_cast<Outcome*>(arg);
  outcome->done = true;
  outcome->status = status;
  if (status == ARES_SUCCESS) {
    outcome->status = ARES_ENODATA;
    for (const ares_addrinfo_node* n = result != nullptr ? result->nodes : nullptr; n != nullptr;
         n = n->ai_next) {
      if (n->ai_family == AF_INET && n->ai_addr != nullptr) {
        outcome->address = reinterpret_cast<const sockaddr_in*>(n->ai_addr)->sin_addr.s_addr;
        outcome->status = ARES_SUCCESS;
        break;
      }
    }
  }
  if (result != nullptr) ares_freeaddrinfo(result);
}

// One channel a resolution: it reads the machine's resolver configuration
// afresh and is destroyed with everything it had under way.
class Channel {
 public:
  Channel() {
    static const int library = ares_library_init(ARES_LIB_INIT_ALL);
    if (library != ARES_SUCCESS) {
      status_ = library;
      return;
    }
    status_ = ares_init_options(&channel_, nullptr, 0);
    if (status_ != ARES_SUCCESS) return;
    if (const std::string servers = ResolverServers(); !servers.empty()) {
      status_ = ares_set_servers_ports_csv(channel_, servers.c_str());
    }
  }
  ~Channel() {
    if (channel_ != nullptr) ares_destroy(channel_);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  int status() const { return status_; }
  ares_channel get() const { return channel_; }

 private:
  ares_channel channel_ = nullptr;
  int status_ = ARES_SUCCESS;
};

// One round of waiting: polls the channel's sockets until one is ready,
// the channel's own next timeout, or `limit_ms`; then lets the channel
// process what came (timeouts included).
void WaitAndProcess(ares_channel channel, int limit_ms) {
  std::array<ares_socket_t, ARES_GETSOCK_MAXNUM> sockets{};
  const int bits = ares_getsock(channel, sockets.data(), static_cast<int>(sockets.size()));
  std::array<pollfd, ARES_GETSOCK_MAXNUM> fds{};
  nfds_t count = 0;
  for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
    short events = 0;
    if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
    if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
    if (events != 0) fds[count++] = pollfd{sockets[static_cast<std::size_t>(i)], events, 0};
  }
  timeval most{limit_ms / 1000, (limit_ms % 1000) * 1000};
  timeval next{};
  const timeval* wait = ares_timeout(channel, &most, &next);
  const int wait_ms = static_cast<int>(wait->tv_sec * 1000 + (wait->tv_usec + 999) / 1000);
  const int ready = poll(fds.data(), count, std::clamp(wait_ms, 0, limit_ms));
  if (ready <= 0) {
    ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    return;
  }
  for (nfds_t i = 0; i < count; ++i) {
    const short got = fds[i].revents;
    if (got == 0) continue;
    const bool readable = (got & (POLLIN | POLLERR | POLLHUP)) != 0;
    const bool writable = (got & POLLOUT) != 0;
    ares_process_fd(channel, readable ? fds[i].fd : ARES_SOCKET_BAD,
                    writable ? fds[i].fd : ARES_SOCKET_BAD);
  }
}

}  // namespace

int SystemResolve(const char* name, std::uint32_t* address, int timeout_ms) {
  const std::int64_t end = NowMs() + std::max(timeout_ms, 0);
  Outcome outcome;  // outlives the channel, whose end may still report to it
  Channel channel;
  if (channel.status() != ARES_SUCCESS) return GaiErrorFromAres(channel.status());
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  ares_getaddrinfo(channel.get(), name, nullptr, &hints, &OnAddresses, &outcome);
  while (!outcome.done) {
    const std::int64_t left = end - NowMs();
    if (left <= 0) return EAI_AGAIN;  // the channel's end calls the query off
    WaitAndProcess(channel.get(), static_cast<int>(left));
  }
  if (outcome.status != ARES_SUCCESS) return GaiErrorFromAres(outcome.status);
  *address = outcome.address;
  return 0;
}

}  // namespace ardelink::detail
