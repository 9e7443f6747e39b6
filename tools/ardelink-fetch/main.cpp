// ardelink-fetch: the HTTPS GETs of the ardelink tool's RDAP transport.
// The tool starts as one static program that loads no HTTP or TLS
// library; when it needs RDAP it runs this program and hands it each GET
// over standard input, reading the response from standard output.

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "ardelink/https_getter.h"
#include "host/https_relay.h"

namespace {

bool WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

int main() {
  const auto getter = ardelink::MakeHttpsGetter();
  std::string received;
  char buffer[65536];
  for (;;) {
    ardelink::host::Decoded decoded;
    if (const auto request = ardelink::host::DecodeRequest(received, decoded)) {
      received.erase(0, decoded.used);
      if (!WriteAll(ardelink::host::EncodeResponse(getter->Get(*request)))) return 1;
      continue;
    }
    if (decoded.broken) return 2;
    const ssize_t read_now = read(STDIN_FILENO, buffer, sizeof buffer);
    if (read_now < 0 && errno == EINTR) continue;
    if (read_now <= 0) return 0;  // the tool is done
    received.append(buffer, static_cast<std::size_t>(read_now));
  }
}
