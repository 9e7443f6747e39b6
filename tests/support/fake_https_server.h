#ifndef ARDELINK_TESTS_SUPPORT_FAKE_HTTPS_SERVER_H
#define ARDELINK_TESTS_SUPPORT_FAKE_HTTPS_SERVER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ardelink::testing {

// What the fake HTTPS server answers to one request.
struct HttpsReply {
  enum class Kind {
    kAnswer,  // the status line, the headers, the body
    kStall,   // the TLS handshake, then nothing until the server stops
    kFlood,   // a 200 with no length, then `body` over and over until the client goes
  };
  Kind kind = Kind::kAnswer;
  int status = 200;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;

  static HttpsReply Json(std::string body, int status = 200);
  static HttpsReply Redirect(std::string location, int status = 302);
  static HttpsReply Stall();
  static HttpsReply Flood(std::string pattern);
};

// Test certificates made at start: a CA of their own and a server
// certificate it signed for `subject_names` ("IP:127.0.0.1",
// "DNS:rdap.example"). The CA's PEM goes to a file a client can be told to
// trust.
struct TestCertificates {
  explicit TestCertificates(const std::vector<std::string>& subject_names,
                            const std::string& folder);
  std::string ca_file;
  std::string certificate_pem;
  std::string key_pem;
};

// An HTTPS server on a loopback address and an ephemeral port. It records
// every request path and answers through its handler; it stops when
// destroyed. Every loop is bounded in count and time.
class FakeHttpsServer {
 public:
  using Handler = std::function<HttpsReply(std::string_view path)>;

  FakeHttpsServer(const TestCertificates& certificates, std::string address = "127.0.0.1");
  ~FakeHttpsServer();
  FakeHttpsServer(const FakeHttpsServer&) = delete;
  FakeHttpsServer& operator=(const FakeHttpsServer&) = delete;

  void SetHandler(Handler handler);
  // "https://127.0.0.1:PORT/"
  std::string base_url() const;
  std::uint16_t port() const;
  std::vector<std::string> paths() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ardelink::testing

#endif
