/*
 * Issues throwaway certificates and runs a small TLS server in the test process that answers
 * requests with scripted replies. TestCertificates creates a CA and a server certificate signed by
 * it; the FakeHttpsServer constructor loads the server's pair, binds a port and starts an
 * accepting thread. That thread gives each accepted connection its own thread, which shakes hands,
 * reads a request, records its path, asks the handler and writes the reply. The handler and the
 * recorded paths are shared under one mutex, and an atomic flag tells the threads to finish.
 */
#include "support/fake_https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace ardelink::testing {
namespace {

// Limits a single wait for socket readiness, not a whole connection, which may wait several times.
constexpr auto kLongestWait = std::chrono::seconds(10);
// Finished threads stay in the list until the destructor, so this limits the connections served
// over the server's whole life, not those open at once.
constexpr int kMostConnections = 64;
constexpr std::size_t kMostFloodBytes = std::size_t{64} << 20;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

Key NewKey() {
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Check(key != nullptr, "key");
  return key;
}

// Builds an extension from OpenSSL's text form. The context names issuer and subject because some
// values are computed from them: "hash" from the subject's public key, "keyid" from the issuer's
// key identifier. X509_add_ext stores a copy, so the extension is freed here.
void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Check(extension != nullptr, "extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// Returns a certificate without issuer, extensions or signature; the caller adds these in that
// order, signing last because the signature covers the rest. Version 2 is the encoded value for
// X.509 v3, which extensions require. Validity starts an hour back, so a slightly slow clock still
// accepts it, and ends a day from now.
Certificate NewCertificate(EVP_PKEY* key, const char* common_name, long serial) {
  Certificate certificate(X509_new(), X509_free);
  Check(certificate != nullptr, "certificate");
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
  X509_set_pubkey(certificate.get(), key);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  return certificate;
}

std::string PemOf(X509* certificate) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // The data pointer refers to the BIO's own memory, so the text is copied out before the BIO is
  // freed.
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

std::string PemOf(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

TestCertificates::TestCertificates(const std::vector<std::string>& subject_names,
                                   const std::string& folder) {
  const Key ca_key = NewKey();
  const Certificate ca = NewCertificate(ca_key.get(), "ardelink test CA", 1);
  // Issuer and subject are the same name: the CA signs itself and is the root a client has to
  // trust.
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // This has to be present before the server certificate is built, since its authority key
  // identifier is taken from the CA's subject key identifier.
  AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  Check(X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0, "signing the CA");

  const Key key = NewKey();
  const Certificate server = NewCertificate(key.get(), "ardelink test server", 2);
  X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
  std::string names;
  for (const std::string& name : subject_names) names += (names.empty() ? "" : ",") + name;
  AddExtension(server.get(), ca.get(), NID_subject_alt_name, names.c_str());
  AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  Check(X509_sign(server.get(), ca_key.get(), EVP_sha256()) > 0, "signing the server's");

  certificate_pem = PemOf(server.get());
  key_pem = PemOf(key.get());
  ca_file = folder + "/test-ca.pem";
  // The temporary stream is flushed and closed at the end of this statement, so a client can open
  // the file once the constructor returns.
  std::ofstream(ca_file) << PemOf(ca.get());
}

HttpsReply HttpsReply::Json(std::string body, int status) {
  HttpsReply reply;
  reply.status = status;
  reply.headers = {"Content-Type: application/rdap+json"};
  reply.body = std::move(body);
  return reply;
}

HttpsReply HttpsReply::Redirect(std::string location, int status) {
  HttpsReply reply;
  reply.status = status;
  reply.headers = {"Location: " + location};
  return reply;
}

HttpsReply HttpsReply::Stall() {
  HttpsReply reply;
  reply.kind = Kind::kStall;
  return reply;
}

HttpsReply HttpsReply::Flood(std::string pattern) {
  HttpsReply reply;
  reply.kind = Kind::kFlood;
  reply.body = std::move(pattern);
  return reply;
}

// State shared by the accepting thread, the connection threads and the test's thread. The mutex
// guards the handler and the paths. Context, port and address are set before the first thread
// starts and only used after that, so they are read without it.
struct FakeHttpsServer::Impl {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context{SSL_CTX_new(TLS_server_method()),
                                                             SSL_CTX_free};
  int listener = -1;
  std::uint16_t port = 0;
  std::string address;
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  Handler handler = [](std::string_view) { return HttpsReply::Json("{}", 404); };
  std::vector<std::string> paths;
  std::thread acceptor;
  std::vector<std::thread> connections;

  // Waits until the socket is ready or the server stops.
  bool WaitFor(int fd, short events) const {
    const auto until = std::chrono::steady_clock::now() + kLongestWait;
    while (!stopping && std::chrono::steady_clock::now() < until) {
      // Waiting in slices of 50 ms lets a blocked thread notice `stopping` soon. An error or
      // hang-up also counts as ready; the next OpenSSL call then reports it.
      pollfd one{fd, events, 0};
      if (poll(&one, 1, 50) > 0) return true;
    }
    return false;
  }

  // Sends the whole text or returns false. The view advances only after a successful write, so a
  // retry passes the same pointer and length, as SSL_write demands. TLS may need to read in order
  // to write, hence the wait in either direction.
  bool Write(SSL* ssl, int fd, std::string_view bytes) const {
    while (!bytes.empty()) {
      const int written = SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
      if (written > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
        continue;
      }
      const int error = SSL_get_error(ssl, written);
      if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) return false;
      if (!WaitFor(fd, error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN)) return false;
    }
    return true;
  }

  // Owns the accepted socket and closes it on both ways out. Handshake and reading share one loop
  // because the socket is non-blocking: each turn tries the next step, and on WANT_READ or
  // WANT_WRITE waits for that direction. The loop ends at the blank line after the headers, at
  // 65536 bytes, or on an error or a wait that runs out.
  void Serve(int fd) {
    const std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), SSL_free);
    SSL_set_fd(ssl.get(), fd);
    std::string request;
    bool handshaken = false;
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      const int done = handshaken ? 1 : SSL_accept(ssl.get());
      if (done == 1) {
        handshaken = true;
        char buffer[4096];
        const int read = SSL_read(ssl.get(), buffer, sizeof buffer);
        if (read > 0) {
          request.append(buffer, static_cast<std::size_t>(read));
          continue;
        }
        const int error = SSL_get_error(ssl.get(), read);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) break;
        if (!WaitFor(fd, error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN)) break;
        continue;
      }
      const int error = SSL_get_error(ssl.get(), done);
      if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) break;  // refused our certificate
      if (!WaitFor(fd, error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN)) break;
    }
    const std::size_t line_end = request.find("\r\n");
    // Only a finished handshake and a complete first line are needed to go on; the headers are not
    // looked at.
    if (!handshaken || line_end == std::string::npos) {
      close(fd);
      return;
    }
    // "GET /path HTTP/1.1"
    const std::string line = request.substr(0, line_end);
    const std::size_t first_blank = line.find(' ');
    const std::size_t second_blank = line.find(' ', first_blank + 1);
    // For "GET /ip/1 HTTP/1.1" the blanks are at 3 and 9, so this takes 9 - 3 - 1 = 5 characters
    // from position 4: "/ip/1".
    const std::string path = line.substr(first_blank + 1, second_blank - first_blank - 1);
    Handler answer;
    {
      const std::lock_guard lock(mutex);
      paths.push_back(path);
      // The handler is copied under the lock and called outside it, so a slow one does not hold up
      // other connections or SetHandler. Several connection threads may therefore call it at the
      // same time.
      answer = handler;
    }
    const HttpsReply reply = answer(path);
    if (reply.kind == HttpsReply::Kind::kStall) {
      // poll ignores descriptor -1, so this is a plain sleep until the server stops or
      // kLongestWait has passed.
      WaitFor(-1, 0);
    } else if (reply.kind == HttpsReply::Kind::kFlood) {
      if (Write(ssl.get(), fd, "HTTP/1.1 200 OK\r\nContent-Type: application/rdap+json\r\n"
                                "Connection: close\r\n\r\n")) {
        // The head gave no length, so the client cannot tell where the body ends. The limit is
        // checked between whole patterns, and the last one may run past it.
        for (std::size_t sent = 0; sent < kMostFloodBytes && !stopping; sent += reply.body.size()) {
          if (!Write(ssl.get(), fd, reply.body)) break;
        }
      }
    } else {
      std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonPhrase(reply.status) +
                         "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                         "\r\nConnection: close\r\n";
      for (const std::string& header : reply.headers) head += header + "\r\n";
      if (Write(ssl.get(), fd, head + "\r\n")) Write(ssl.get(), fd, reply.body);
    }
    SSL_shutdown(ssl.get());
    close(fd);
  }

  void Accept() {
    while (!stopping) {
      pollfd one{listener, POLLIN, 0};
      // The timeout brings the loop back to check `stopping` even when nobody connects.
      if (poll(&one, 1, 50) <= 0) continue;
      const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) continue;
      const std::lock_guard lock(mutex);
      if (connections.size() >= kMostConnections) {
        close(fd);
        continue;
      }
      connections.emplace_back([this, fd] { Serve(fd); });
    }
  }
};

FakeHttpsServer::FakeHttpsServer(const TestCertificates& certificates, std::string address)
    : impl_(std::make_unique<Impl>()) {
  // OpenSSL writes to the socket with plain write(): a client that refused
  // the certificate and left must not end the test process.
  signal(SIGPIPE, SIG_IGN);
  SSL_CTX* context = impl_->context.get();
  Check(context != nullptr, "server context");
  BIO* certificate_bio = BIO_new_mem_buf(certificates.certificate_pem.data(),
                                         static_cast<int>(certificates.certificate_pem.size()));
  X509* certificate = PEM_read_bio_X509(certificate_bio, nullptr, nullptr, nullptr);
  BIO_free(certificate_bio);
  BIO* key_bio =
      BIO_new_mem_buf(certificates.key_pem.data(), static_cast<int>(certificates.key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  BIO_free(key_bio);
  Check(certificate != nullptr && key != nullptr, "reading them back");
  Check(SSL_CTX_use_certificate(context, certificate) == 1 && SSL_CTX_use_PrivateKey(context, key) == 1,
        "the server's certificate");
  // The context holds its own references to both objects, so these are released here.
  X509_free(certificate);
  EVP_PKEY_free(key);

  impl_->address = std::move(address);
  impl_->listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  inet_pton(AF_INET, impl_->address.c_str(), &bound.sin_addr);
  socklen_t size = sizeof bound;
  // The port in `bound` is 0, which makes the kernel choose a free one; getsockname then writes
  // the chosen port back for base_url and port.
  if (impl_->listener < 0 || bind(impl_->listener, reinterpret_cast<sockaddr*>(&bound), size) != 0 ||
      listen(impl_->listener, 64) != 0 ||
      getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
    throw std::runtime_error("fake HTTPS server: cannot listen on " + impl_->address);
  }
  impl_->port = ntohs(bound.sin_port);
  // Started last, when the context and the listener are ready. The thread holds a plain pointer to
  // Impl, which stays valid because the destructor joins it first.
  impl_->acceptor = std::thread([impl = impl_.get()] { impl->Accept(); });
}

// The order matters: the flag ends the loops, joining the acceptor ensures that no connection is
// added any more, and only then can the list be walked without the lock. The listener is closed
// once nothing polls it.
FakeHttpsServer::~FakeHttpsServer() {
  impl_->stopping = true;
  impl_->acceptor.join();
  for (std::thread& connection : impl_->connections) connection.join();
  close(impl_->listener);
}

// Takes effect for requests read from now on; a connection that has already copied the old handler
// still answers with it.
void FakeHttpsServer::SetHandler(Handler handler) {
  const std::lock_guard lock(impl_->mutex);
  impl_->handler = std::move(handler);
}

std::string FakeHttpsServer::base_url() const {
  return "https://" + impl_->address + ":" + std::to_string(impl_->port) + "/";
}

std::uint16_t FakeHttpsServer::port() const { return impl_->port; }

// Returns a copy made under the lock, since connection threads may still be adding paths.
std::vector<std::string> FakeHttpsServer::paths() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->paths;
}

}  // namespace ardelink::testing
