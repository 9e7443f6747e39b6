/*
 * Checks a request's headers before it is handled: how its body is framed, which host it names,
 * which page sent it, and the type and declared size of a JSON body. Each check stands alone and
 * gives nothing when the request passes, or a status and message for the refusal. CheckSameOrigin
 * compares Origin with the request's own Host and does not ask whether that Host is the server's;
 * CheckHost does that, with the names kept in HostNames. Names are compared in lower case
 * throughout.
 */
#include "request_guard.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace ardelink::tool::serve {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The unsigned char matters: std::tolower is undefined for the negative values a plain char can
  // have.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The result points into the argument, so it may be used only as long as that text lives.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// "name:port" or "[v6]:port" split at the port's colon; the port may be
// missing. Nothing when the text has no such shape.
struct HostAndPort {
  std::string_view name;
  std::string_view port;
};

std::optional<HostAndPort> SplitHost(std::string_view host) {
  std::string_view rest;
  HostAndPort split;
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // The brackets stay in the name: "[::1]:8080" gives "[::1]" and "8080", the form HostNames
    // stores.
    split.name = host.substr(0, close + 1);
    rest = host.substr(close + 1);
  } else {
    const auto colon = host.find(':');
    split.name = host.substr(0, colon);
    if (colon != std::string_view::npos) rest = host.substr(colon);
  }
  if (!rest.empty()) {
    // A colon with nothing after it is refused. A bare "::1" fails too: it is split at its first
    // colon, and ":1" is not all digits.
    if (rest.front() != ':' || rest.size() == 1) return std::nullopt;
    split.port = rest.substr(1);
    if (!std::all_of(split.port.begin(), split.port.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
      return std::nullopt;
    }
  }
  if (split.name.empty()) return std::nullopt;
  return split;
}

bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isdigit(c) != 0;
  });
}

}  // namespace

HostNames::HostNames(std::string_view listen_host, int port,
                     const std::vector<std::string>& allowed)
    : port_(std::to_string(port)) {
  own_ = {"127.0.0.1", "localhost", "[::1]"};
  const std::string listen = Lower(listen_host);
  // A colon means an IPv6 address, which a Host header writes in brackets: "::1" is stored as
  // "[::1]".
  own_.push_back(listen.find(':') != std::string::npos ? "[" + listen + "]" : listen);
  for (const std::string& name : allowed) allowed_.push_back(Lower(name));
}

bool HostNames::Serves(std::string_view host) const {
  const std::string lower = Lower(host);
  // The split holds views into lower, which is why that has a name of its own.
  const auto split = SplitHost(lower);
  if (!split) return false;
  // Without a port the browser means the scheme's own, 80.
  const bool our_port = split->port.empty() ? port_ == "80" : split->port == port_;
  // The server's own names need the right port: listening on 8080, "localhost:8080" passes and
  // plain "localhost" does not.
  if (our_port && std::find(own_.begin(), own_.end(), split->name) != own_.end()) return true;
  return std::any_of(allowed_.begin(), allowed_.end(), [&](const std::string& name) {
    // An allowed name without a port matches on any port; one with a port has to equal the whole
    // Host value.
    return name == lower || name == split->name;
  });
}

std::optional<Refusal> CheckFraming(const httplib::Request& request) {
  const auto lengths = request.get_header_value_count("Content-Length");
  const auto encodings = request.get_header_value_count("Transfer-Encoding");
  // The two headers can disagree on where the body ends, and then on where the next request
  // starts.
  if (lengths > 0 && encodings > 0) {
    return Refusal{400, "a request may not have both Content-Length and Transfer-Encoding"};
  }
  if (lengths > 1) return Refusal{400, "a request may have one Content-Length only"};
  // Signs, lists such as "5, 5" and an empty value all fail here.
  if (lengths == 1 && !IsDigits(Trimmed(request.get_header_value("Content-Length")))) {
    return Refusal{400, "Content-Length is not a number"};
  }
  // Lists such as "gzip, chunked" are refused as well, since the whole value is compared.
  if (encodings > 1 ||
      (encodings == 1 && Lower(Trimmed(request.get_header_value("Transfer-Encoding"))) != "chunked")) {
    return Refusal{400, "the only Transfer-Encoding taken is chunked"};
  }
  // The library reads no body of these, so it would be read as the next
  // request.
  const bool body = encodings > 0 || (lengths == 1 && Trimmed(request.get_header_value(
                                                          "Content-Length")) != "0");
  const std::string& method = request.method;
  if (body && method != "POST" && method != "PUT" && method != "PATCH" && method != "DELETE") {
    return Refusal{400, "a " + method + " request takes no body"};
  }
  return std::nullopt;
}

std::optional<Refusal> CheckHost(const httplib::Request& request, const HostNames& names) {
  const auto hosts = request.get_header_value_count("Host");
  if (hosts == 0) return Refusal{400, "want a Host header"};
  if (hosts > 1) return Refusal{400, "a request may have one Host header only"};
  if (!names.Serves(Trimmed(request.get_header_value("Host")))) {
    return Refusal{421, "this server does not answer for that Host (see --allow-host)"};
  }
  return std::nullopt;
}

std::optional<Refusal> CheckSameOrigin(const httplib::Request& request) {
  // Clients that send neither of these headers, as many outside a browser do, pass.
  if (request.has_header("Sec-Fetch-Site")) {
    const std::string site = Lower(Trimmed(request.get_header_value("Sec-Fetch-Site")));
    // "none" is what a browser sends when the user opened the address directly; "same-site" is
    // refused along with "cross-site".
    if (site != "same-origin" && site != "none") {
      return Refusal{403, "requests from another site's page are refused"};
    }
  }
  if (request.has_header("Origin")) {
    const std::string origin = Lower(Trimmed(request.get_header_value("Origin")));
    const std::string host = Lower(Trimmed(request.get_header_value("Host")));
    if (request.get_header_value_count("Origin") != 1 ||
        (origin != "http://" + host && origin != "https://" + host)) {
      return Refusal{403, "requests from another origin are refused"};
    }
  }
  return std::nullopt;
}

std::optional<Refusal> CheckJsonBody(const httplib::Request& request, std::size_t body_limit) {
  const std::string type = request.get_header_value("Content-Type");
  // Parameters are cut off first, so "application/json; charset=utf-8" passes.
  if (Lower(Trimmed(std::string_view(type).substr(0, type.find(';')))) != "application/json") {
    return Refusal{415, "want a body of Content-Type application/json"};
  }
  // Kept in a variable because the trimmed view below points into it.
  const std::string length_text = request.get_header_value("Content-Length");
  const std::string_view length = Trimmed(length_text);
  std::uint64_t bytes = 0;
  const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), bytes);
  // Only a declared length is judged: without one the parse fails with another error and the
  // request passes here. A length equal to the limit passes, and one too big for 64 bits, such as
  // 99999999999999999999, counts as over it.
  if (error == std::errc::result_out_of_range || (error == std::errc{} && bytes > body_limit)) {
    return Refusal{413, "request body over 1 MiB"};
  }
  return std::nullopt;
}

}  // namespace ardelink::tool::serve
