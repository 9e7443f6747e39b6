#ifndef ARDELINK_TESTS_SUPPORT_FAKE_WHOIS_SERVER_H
#define ARDELINK_TESTS_SUPPORT_FAKE_WHOIS_SERVER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ardelink::testing {

// What the fake server does with one connection, once it has read the query
// line (up to LF, or until the client stops sending).
struct Reply {
  enum class Kind {
    kSend,           // send `bytes` (in `chunks` with `pause` between), then close
    kCloseSilently,  // close without sending anything
    kNeverClose,     // keep the connection open until the server stops
    kReset,          // send `bytes` (as kSend), then close with a TCP reset
    kFlood,          // send `bytes` over and over until the client goes away
  };
  Kind kind = Kind::kSend;
  std::string bytes;
  // Sizes written in turn, each followed by `pause` (a size of 0 is a pure
  // delay); bytes left over go in one write at the end. Empty: all bytes in
  // one write.
  std::vector<std::size_t> chunks;
  std::chrono::milliseconds pause{0};

  static Reply Send(std::string bytes);
  static Reply Chunked(std::string bytes, std::vector<std::size_t> chunks,
                       std::chrono::milliseconds pause);
  static Reply CloseSilently();
  static Reply NeverClose();
  static Reply Reset();
  static Reply ResetAfter(std::string bytes);
  // Never ends of itself: only the client's close, the server's stop or
  // the server's send limit end it.
  static Reply Flood(std::string pattern);
};

// A WHOIS server on a loopback address and an ephemeral port, for tests.
// It records every query it receives and answers each connection through
// its handler; it stops by itself when destroyed. Every loop is bounded.
class FakeWhoisServer {
 public:
  using Handler = std::function<Reply(std::string_view query)>;

  // Binds `address` (any of 127.0.0.0/8) on an ephemeral port. The default
  // handler closes without sending.
  explicit FakeWhoisServer(std::string address = "127.0.0.1");
  ~FakeWhoisServer();
  FakeWhoisServer(const FakeWhoisServer&) = delete;
  FakeWhoisServer& operator=(const FakeWhoisServer&) = delete;

  const std::string& host() const;
  std::uint16_t port() const;

  // Answers every query through the handler (called on the server's thread).
  void SetHandler(Handler handler);
  // Answers every query with the same reply.
  void AlwaysReply(Reply reply);
  // Answers the queries in turn; once the list is used up, the last reply
  // is repeated.
  void Script(std::vector<Reply> replies);
  // Closes every connection as soon as its query has arrived, without
  // reading it: with unread bytes the close becomes a reset. Nothing is
  // recorded and no handler is called.
  void CloseBeforeReading();

  // The query lines received so far, in order, without their CR LF.
  std::vector<std::string> Queries() const;
  // The exact bytes each connection sent, in order.
  std::vector<std::string> RawQueries() const;
  std::size_t ConnectionCount() const;
  // Drops the queries recorded so far and their memory (long runs).
  void ForgetQueries();

  // Ends every open connection and stops accepting.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A loopback port on `address` with nothing listening: connections to it are
// refused.
std::uint16_t RefusingPort(const std::string& address = "127.0.0.1");

}  // namespace ardelink::testing

#endif
