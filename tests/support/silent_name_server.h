#ifndef ARDELINK_TESTS_SUPPORT_SILENT_NAME_SERVER_H
#define ARDELINK_TESTS_SUPPORT_SILENT_NAME_SERVER_H

namespace ardelink::testing {

// A name server on a loopback UDP port that takes every query and never
// answers. For its lifetime the system's own resolver asks it in place of
// the machine's name servers, so a test sees a resolver that stalls and no
// query leaves the machine.
class SilentNameServer {
 public:
  SilentNameServer();
  ~SilentNameServer();
  SilentNameServer(const SilentNameServer&) = delete;
  SilentNameServer& operator=(const SilentNameServer&) = delete;

  bool listening() const { return fd_ >= 0; }
  // Whether a query has arrived (it is taken from the socket).
  bool WasAsked() const;

 private:
  int fd_ = -1;
};

}  // namespace ardelink::testing

#endif
