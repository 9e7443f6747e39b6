#ifndef ARDELINK_TESTS_SUPPORT_FAKE_NAME_SERVER_H
#define ARDELINK_TESTS_SUPPORT_FAKE_NAME_SERVER_H

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace ardelink::testing {

// A DNS server on a loopback UDP port. For its lifetime the system's own
// resolver asks it in place of the machine's name servers, so no query
// leaves the machine. It stops by itself when destroyed.
class FakeNameServer {
 public:
  enum class Mode {
    kSilent,      // takes every query and never answers: a resolver that stalls
    kNoSuchName,  // every name does not exist
    kAddress,     // every name has the one IPv4 address given
  };

  explicit FakeNameServer(Mode mode, const std::string& address = "127.0.0.2");
  ~FakeNameServer();
  FakeNameServer(const FakeNameServer&) = delete;
  FakeNameServer& operator=(const FakeNameServer&) = delete;

  bool listening() const { return fd_ >= 0; }
  // Queries received so far.
  int QueryCount() const { return queries_.load(); }

 private:
  void Serve();

  Mode mode_;
  std::uint32_t address_ = 0;  // network byte order
  int fd_ = -1;
  int stop_ = -1;
  std::atomic<int> queries_{0};
  std::thread thread_;
};

}  // namespace ardelink::testing

#endif
