#ifndef ARDELINK_FUZZ_SCRIPTED_CHAIN_H
#define ARDELINK_FUZZ_SCRIPTED_CHAIN_H

// The registries as listeners on 127.0.0.2 ... 127.0.0.9, served one
// connection at a time by a single long-lived thread. The n-th connection,
// whichever listener it came to, gets the n-th scripted answer; the last
// one repeats. One thread and no per-connection threads keep every run
// quick and leave nothing in flight when a run ends, so the leak checks
// see a quiet process.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ardelink/settings.h"

namespace ardelink::fuzzing {

class ScriptedChain {
 public:
  ScriptedChain() {
    stop_ = eventfd(0, EFD_CLOEXEC);
    for (std::size_t i = 0; i < kRegistryCount; ++i) {
      hosts_[i] = "127.0.0." + std::to_string(2 + i);
      listeners_[i] = Listen(hosts_[i], ports_[i]);
    }
    thread_ = std::thread([this] { Serve(); });
  }

  ~ScriptedChain() {
    const std::uint64_t one = 1;
    (void)!write(stop_, &one, sizeof one);
    thread_.join();
    for (int fd : listeners_) close(fd);
    close(stop_);
  }

  ScriptedChain(const ScriptedChain&) = delete;
  ScriptedChain& operator=(const ScriptedChain&) = delete;

  // The chain aimed at the listeners, with limits that only bound a run
  // that goes wrong: every exchange ends when the answer has been sent.
  Settings MakeSettings() const {
    Settings s;
    for (std::size_t i = 0; i < kRegistryCount; ++i) s.servers[i] = {hosts_[i], ports_[i]};
    s.wait_limit = std::chrono::milliseconds(500);
    s.clock_tick = std::chrono::milliseconds(10);
    s.jpnic_busy_wait = std::chrono::milliseconds(0);
    return s;
  }

  const std::string& host(std::size_t i) const { return hosts_[i]; }

  void Script(std::vector<std::string> answers) {
    if (answers.empty()) answers.emplace_back();
    std::lock_guard<std::mutex> hold(mutex_);
    answers_ = std::move(answers);
    next_ = 0;
  }

 private:
  static constexpr int kStepMs = 500;

  static int Listen(const std::string& host, std::uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, host.c_str(), &sa.sin_addr);
    socklen_t len = sizeof sa;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        listen(fd, 16) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
      throw std::runtime_error("cannot listen on " + host);
    }
    port = ntohs(sa.sin_port);
    return fd;
  }

  // Waits for `fd` (and the stop event); true when fd is ready.
  bool WaitFor(int fd, short events) const {
    pollfd p[2] = {{stop_, POLLIN, 0}, {fd, events, 0}};
    return poll(p, 2, kStepMs) > 0 && p[0].revents == 0 && p[1].revents != 0;
  }

  bool Stopped() const {
    pollfd p{stop_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

  // A copy: the next run may script new answers while this one is still
  // being sent to a client that gave up on it.
  std::string NextAnswer() {
    std::lock_guard<std::mutex> hold(mutex_);
    return answers_[next_ < answers_.size() ? next_++ : answers_.size() - 1];
  }

  void Answer(int fd) {
    // The query line, up to its LF; at most a few reads.
    char buffer[512];
    for (int reads = 0; reads < 8 && WaitFor(fd, POLLIN); ++reads) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0 || std::string_view(buffer, static_cast<std::size_t>(n)).find('\n') !=
                        std::string_view::npos) {
        break;
      }
    }
    const std::string answer = NextAnswer();
    std::string_view rest = answer;
    while (!rest.empty() && WaitFor(fd, POLLOUT)) {
      const ssize_t n = send(fd, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    close(fd);
  }

  void Serve() {
    while (!Stopped()) {
      std::array<pollfd, kRegistryCount + 1> p{};
      p[0] = {stop_, POLLIN, 0};
      for (std::size_t i = 0; i < kRegistryCount; ++i) p[i + 1] = {listeners_[i], POLLIN, 0};
      if (poll(p.data(), p.size(), kStepMs) <= 0) continue;
      for (std::size_t i = 0; i < kRegistryCount; ++i) {
        if (p[i + 1].revents == 0) continue;
        const int fd = accept4(listeners_[i], nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) Answer(fd);
      }
    }
  }

  std::array<std::string, kRegistryCount> hosts_;
  std::array<std::uint16_t, kRegistryCount> ports_{};
  std::array<int, kRegistryCount> listeners_{};
  int stop_ = -1;
  std::mutex mutex_;
  std::vector<std::string> answers_{std::string()};
  std::size_t next_ = 0;
  std::thread thread_;
};

}  // namespace ardelink::fuzzing

#endif
