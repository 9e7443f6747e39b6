/*
 * Answers the HTTP requests of the page and its JSON API. The pre-routing handler runs Refuse
 * first, and only a request it lets through reaches a route's handler. Lookups go to the shared
 * LookupPool as futures: a single lookup waits for its one result, while a batch is handed to a
 * BatchStream that the library keeps calling after the handler has returned. Failures become one
 * JSON error object, through Fail in the handlers or through the error handler for the library's
 * own answers. InstallRoutes captures the pool by reference, so the pool must outlive the server.
 */
#include "api_routes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "address_list.h"
#include "deadline_stream.h"
#include "http_server.h"
#include "log_addresses.h"
#include "host/output_format.h"
#include "page_assets.h"

namespace ardelink::tool::serve {
namespace {

using httplib::Request;
using httplib::Response;
using HandlerResponse = httplib::Server::HandlerResponse;

constexpr std::string_view kLookupPath = "/api/v1/lookup";
constexpr std::string_view kBatchPath = "/api/v1/lookups";
constexpr std::string_view kExtractPath = "/api/v1/extract";
constexpr char kJsonType[] = "application/json; charset=utf-8";
// Not a type the library compresses, so each record leaves at once.
constexpr char kJsonLinesType[] = "application/x-ndjson; charset=utf-8";
constexpr std::size_t kLongestAddressText = 255;

// Registry texts reach the page only through textContent; the policy makes
// sure nothing else could run or load even if one did not.
const httplib::Headers& SecurityHeaders() {
  // Built once on first use and then shared by the server's default headers and RawErrorAnswer, so
  // both kinds of answer carry the same set.
  static const httplib::Headers headers{
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
       "img-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  };
  return headers;
}

struct Route {
  std::string_view path;
  // Allows splits this same text to check a method, so the separator must stay a comma and one
  // space.
  std::string_view allow;  // the methods, as the Allow header lists them
  bool api = false;        // runs lookups: for this site's page and scripts only
};

// Matches the whole path, so "/app.js/" finds nothing. The pointer leads into a static table and
// stays valid; it is null for an unknown path.
const Route* FindRoute(std::string_view path) {
  static constexpr std::array<Route, 6> kRoutes{{
      {"/", "GET, HEAD"},
      {"/style.css", "GET, HEAD"},
      {"/app.js", "GET, HEAD"},
      {kLookupPath, "GET, HEAD", true},
      {kBatchPath, "POST", true},
      {kExtractPath, "POST", true},
  }};
  for (const Route& route : kRoutes) {
    if (route.path == path) return &route;
  }
  return nullptr;
}

// Compares whole names, not parts. For "GET, HEAD" and the method HEAD, the first piece is "GET",
// five characters are dropped, and the rest, "HEAD", matches.
bool Allows(const Route& route, std::string_view method) {
  std::string_view allow = route.allow;
  while (!allow.empty()) {
    const auto comma = allow.find(", ");
    if (allow.substr(0, comma) == method) return true;
    if (comma == std::string_view::npos) break;
    allow.remove_prefix(comma + 2);
  }
  return false;
}

// A chunked body has no length to read, so the Transfer-Encoding header alone counts as a body. A
// Content-Length of 0 or none at all does not.
bool HasBody(const Request& request) {
  return request.has_header("Transfer-Encoding") ||
         request.get_header_value<std::uint64_t>("Content-Length") > 0;
}

void CloseConnection(Response& response) {
  response.set_header("Connection", "close");
  HttpServer::CloseAfterResponse();
}

std::string ErrorJson(std::string_view message) {
  return nlohmann::json{{"error", message}}.dump() + "\n";
}

// Only fills in the response; the caller must still return, which is why handlers write "return
// Fail(...)".
void Fail(Response& response, int status, std::string_view message) {
  response.status = status;
  response.set_content(ErrorJson(message), kJsonType);
}

void Busy(Response& response, std::string_view message) {
  Fail(response, 503, message);
  response.set_header("Retry-After", "1");
}

std::string_view DefaultMessage(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "no such path";
    case 405: return "method not allowed";
    case 408: return "the request did not come in time";
    case 413: return "request body over 1 MiB";
    case 414: return "request target too long";
    case 503: return "the server is busy; try again";
    default: return "request failed";
  }
}

// english=1 and logs=1 (also true/0/false); anything else is refused so a
// script's typo does not pass unnoticed. The language is the server's.
struct Flags {
  bool english;
  bool logs;
  Language language;
};

std::string JsonRecord(const Record& result, const Flags& flags) {
  return JsonLineOf(result, LookupView{flags.english, flags.logs}, flags.language) + "\n";
}

// Returns the fallback when the parameter is absent, and nothing, with `error` set, when it is
// unusable. A repeated parameter is refused even if its values agree: "logs=1&logs=1" has a count
// of 2.
std::optional<bool> ReadFlag(const Request& request, const char* name, bool fallback,
                             std::string& error) {
  const auto count = request.get_param_value_count(name);
  if (count == 0) return fallback;
  const std::string value = request.get_param_value(name);
  if (count == 1) {
    if (value == "1" || value == "true") return true;
    if (value == "0" || value == "false") return false;
  }
  error = std::string("parameter ") + name + " takes one value: 1 or 0";
  return std::nullopt;
}

// Looks at the names before the values, so a misspelt "englsh=1" is an error and does not silently
// leave the default in force. `others` holds the further names a route accepts, such as "address"
// for a single lookup.
std::optional<Flags> ReadFlags(const Request& request, const RouteSettings& settings,
                               std::initializer_list<std::string_view> others,
                               std::string& error) {
  for (const auto& [name, value] : request.params) {
    bool known = name == "english" || name == "logs";
    for (const std::string_view other : others) known = known || name == other;
    if (!known) {
      error = "unknown parameter " + name;
      return std::nullopt;
    }
  }
  const auto english = ReadFlag(request, "english", settings.english, error);
  if (!english) return std::nullopt;
  const auto logs = ReadFlag(request, "logs", settings.logs, error);
  if (!logs) return std::nullopt;
  return Flags{*english, *logs, settings.language};
}

void LookUpOne(LookupPool& pool, const RouteSettings& settings, const Request& request,
               Response& response) {
  std::string error;
  const auto flags = ReadFlags(request, settings, {"address"}, error);
  if (!flags) return Fail(response, 400, error);
  // Counts rather than reads, so a missing address and a repeated one are both refused.
  if (request.get_param_value_count("address") != 1) {
    return Fail(response, 400, "want one address parameter");
  }
  auto future = pool.TrySubmit({request.get_param_value("address"), flags->english, flags->logs});
  if (!future) return Busy(response, pool.stopping() ? "the server is stopping" : DefaultMessage(503));
  // Holds the serving thread until the pool has answered. An empty result means the lookup was
  // accepted but not carried out, which is answered like a refusal by a stopping pool.
  const PoolResult result = future->get();
  if (!result) return Busy(response, "the server is stopping");
  response.set_content(JsonRecord(*result, *flags), kJsonType);
}

// Streams the records of a batch in input order, keeping a few of its
// lookups queued or running ahead of the one it writes.
class BatchStream {
 public:
  // `first` must be the lookup of addresses[0], already submitted by the caller; queueing
  // therefore goes on from index 1.
  BatchStream(LookupPool& pool, std::vector<std::string> addresses, Flags flags,
              std::size_t window, std::future<PoolResult> first)
      : pool_(pool), addresses_(std::move(addresses)), flags_(flags), window_(window) {
    ahead_.push_back(std::move(first));
    next_to_queue_ = 1;
  }

  // Writes one record for each call. With a window of 8 and 20 addresses, the first call queues
  // items 1 to 7 beside the first one and writes record 0; the second queues item 8 and writes
  // record 1. Taking results from the front keeps the input order even when a later lookup
  // finishes sooner.
  bool Next(httplib::DataSink& sink) {
    while (ahead_.size() < window_ && next_to_queue_ < addresses_.size()) {
      auto future = pool_.Submit({std::move(addresses_[next_to_queue_]), flags_.english, flags_.logs});
      // Lookups already queued are still written out; the stream ends with the error line only
      // once ahead_ has run empty.
      if (!future) break;
      ahead_.push_back(std::move(*future));
      ++next_to_queue_;
    }
    if (ahead_.empty()) return Stopped(sink);
    const PoolResult result = ahead_.front().get();
    ahead_.pop_front();
    if (!result) return Stopped(sink);
    const std::string line = JsonRecord(*result, flags_);
    // Returning false makes the library give up the response, for instance when the client has
    // gone.
    if (!sink.write(line.data(), line.size())) return false;
    // addresses_ keeps its size although its texts are moved out one by one, so it still tells
    // when the last record is written.
    if (++written_ == addresses_.size()) sink.done();
    return true;
  }

 private:
  // The stream ends early with one error line instead of a record.
  bool Stopped(httplib::DataSink& sink) {
    // The status and headers have gone out by now, so the failure can be told only in the body. A
    // client must look for an object with "error" before taking the batch as complete.
    const std::string line = ErrorJson("the server is stopping");
    sink.write(line.data(), line.size());
    sink.done();
    return true;
  }

  LookupPool& pool_;
  std::vector<std::string> addresses_;
  Flags flags_;
  // Must be at least 1: with 0 nothing is queued after the first lookup.
  std::size_t window_;
  std::deque<std::future<PoolResult>> ahead_;
  std::size_t next_to_queue_ = 0;
  std::size_t written_ = 0;
};

// The whole body of a POST, or nothing when it could not be read (then
// the response says why).
std::optional<std::string> ReadBody(const RouteSettings& settings, const Request& request,
                                    Response& response, const httplib::ContentReader& content) {
  // Read into room for the length given, so the body costs its own size.
  std::string body;
  // The length is only the client's claim, so the reservation is capped: with a limit of 1048576,
  // a claim of 5000000 reserves 1048576 bytes. A chunked body gives no length and grows as it
  // arrives.
  body.reserve(std::min<std::size_t>(request.get_header_value<std::uint64_t>("Content-Length"),
                                     settings.body_limit));
  const bool read = content([&body](const char* data, std::size_t length) {
    body.append(data, length);
    return true;
  });
  if (read) return body;
  // Part of the body may still be on its way, and on a kept connection those bytes would be taken
  // for the next request.
  CloseConnection(response);
  // A 413 already set on the response is kept. Otherwise the stream tells a read that ran out of
  // time (408) from one that broke off (400).
  const int status = response.status == 413             ? 413
                     : DeadlineStream::RequestTimedOut() ? 408
                                                         : 400;
  Fail(response, status, DefaultMessage(status));
  return std::nullopt;
}

void LookUpBatch(LookupPool& pool, const RouteSettings& settings, const Request& request,
                 Response& response, const httplib::ContentReader& content) {
  std::string error;
  const auto flags = ReadFlags(request, settings, {}, error);
  // The query is checked before the body is read, so a bad flag costs no reading, but the unread
  // body then means the connection must close.
  if (!flags) {
    CloseConnection(response);
    return Fail(response, 400, error);
  }
  std::optional<std::string> body = ReadBody(settings, request, response, content);
  if (!body) return;
  AddressList list = ReadAddressList(*body, {settings.batch_limit, kLongestAddressText});
  // The addresses have their own copies by now, so the raw body is freed before the lookups, which
  // may take long.
  body.reset();
  if (!list.error.empty()) return Fail(response, 400, list.error);
  std::vector<std::string> addresses = std::move(list.addresses);
  // An empty array is a good batch with no records, and returning here keeps front() below from
  // being called on an empty list.
  if (addresses.empty()) return response.set_content("", kJsonLinesType);

  // The first lookup is submitted before the response starts, while a full pool can still be
  // answered with a 503. Its address is copied because the whole list moves into the stream
  // afterwards.
  auto first = pool.TrySubmit({addresses.front(), flags->english, flags->logs});
  if (!first) return Busy(response, pool.stopping() ? "the server is stopping" : DefaultMessage(503));
  // The provider below runs after this function has returned, so it must own the stream. It is
  // shared because a std::function has to be copyable and the stream's futures are not.
  auto stream = std::make_shared<BatchStream>(pool, std::move(addresses), *flags,
                                              settings.batch_window, std::move(*first));
  response.set_chunked_content_provider(
      kJsonLinesType,
      [stream](std::size_t, httplib::DataSink& sink) { return stream->Next(sink); });
}

// The distinct addresses of a pasted text, as many as a batch takes; the
// page then looks them up as a batch.
void ExtractAddresses(const RouteSettings& settings, const Request& request, Response& response,
                      const httplib::ContentReader& content) {
  // This route takes no parameters at all. The refusal comes before the body is read, hence the
  // close.
  if (!request.params.empty()) {
    CloseConnection(response);
    return Fail(response, 400, "unknown parameter " + request.params.begin()->first);
  }
  const std::optional<std::string> body = ReadBody(settings, request, response, content);
  if (!body) return;
  const LogAddresses found = ReadLogAddresses(*body, settings.batch_limit, settings.as_numbers);
  if (!found.error.empty()) return Fail(response, 400, found.error);
  response.set_content(
      nlohmann::json{{"addresses", found.addresses}, {"more", found.more}}.dump() + "\n",
      kJsonType);
}

// The checks every request passes before its route: framing, Host, and
// for the API its origin and body type. The first refusal answers.
std::optional<Refusal> Refuse(const Request& request, const Route* route,
                              const HostNames& names, const RouteSettings& settings) {
  if (auto refusal = CheckFraming(request)) return refusal;
  // Comes before the path check, so a request for a foreign Host gets the same refusal whether or
  // not the path exists.
  if (auto refusal = CheckHost(request, names)) return refusal;
  // Must stay ahead of the lines below, which read through `route`.
  if (route == nullptr) return Refusal{404, std::string(DefaultMessage(404))};
  if (!Allows(*route, request.method)) return Refusal{405, std::string(DefaultMessage(405))};
  // The page and its assets need no origin check; the lookup and extract routes go on to the
  // checks below.
  if (!route->api) return std::nullopt;
  if (auto refusal = CheckSameOrigin(request)) return refusal;
  if (request.method == "POST") return CheckJsonBody(request, settings.body_limit);
  return std::nullopt;
}

}  // namespace

void InstallRoutes(httplib::Server& server, LookupPool& pool, const RouteSettings& settings,
                   HostNames names) {
  server.set_default_headers(SecurityHeaders());
  // The library enforces this limit while it reads a body and reports 413, which ReadBody passes
  // on.
  server.set_payload_max_length(settings.body_limit);

  server.set_pre_routing_handler([names = std::move(names), settings](const Request& request,
                                                                    Response& response) {
    const Route* route = FindRoute(request.path);
    const auto refusal = Refuse(request, route, names, settings);
    if (!refusal) return HandlerResponse::Unhandled;
    Fail(response, refusal->status, refusal->message);
    // Refuse gives its own 405 only after it has found a route, so `route` is not null for it.
    if (refusal->status == 405) response.set_header("Allow", std::string(route->allow));
    if (refusal->status == 415) response.set_header("Accept-Post", "application/json");
    // A body left unread, or one read in a way a proxy might not, ends
    // the connection.
    if (HasBody(request) || refusal->status == 400 || refusal->status == 421) {
      CloseConnection(response);
    }
    return HandlerResponse::Handled;
  });

  // Answers the library gives by itself (a malformed request, a body over
  // the limit) get the same JSON error object.
  server.set_error_handler([](const Request&, Response& response) {
    // The library reports a request that stopped coming as a plain 400. Clearing the body lets the
    // step below write the message for 408 instead.
    if (response.status == 400 && DeadlineStream::RequestTimedOut()) {
      response.status = 408;
      response.body.clear();
    }
    // Answers made by Fail pass through here too and keep their more exact message.
    if (response.body.empty()) {
      response.set_content(ErrorJson(DefaultMessage(response.status)), kJsonType);
    }
    // After these errors the place where the next request starts may be unknown. The 400s of the
    // route handlers are closed here as well.
    if (response.status == 400 || response.status == 408 || response.status == 413 ||
        response.status == 414) {
      CloseConnection(response);
    }
  });
  server.set_exception_handler([](const Request&, Response& response, std::exception_ptr) {
    // The client gets a fixed text; what the exception said is not passed on.
    Fail(response, 500, "internal error");
  });

  for (const std::string_view path : {"/", "/style.css", "/app.js"}) {
    // Looked up once at installation. The handler keeps the pointer, so each of these paths must
    // have an asset that lives as long as the server.
    const PageAsset* asset = FindPageAsset(path);
    server.Get(std::string(path), [asset](const Request&, Response& response) {
      response.set_content(asset->body.data(), asset->body.size(),
                           std::string(asset->content_type));
    });
  }
  // The library also sends HEAD requests to Get handlers, which is why the route table allows both
  // methods.
  server.Get(std::string(kLookupPath), [&pool, settings](const Request& request, Response& response) {
    LookUpOne(pool, settings, request, response);
  });
  server.Post(std::string(kBatchPath), [&pool, settings](const Request& request, Response& response,
                                                         const httplib::ContentReader& content) {
    LookUpBatch(pool, settings, request, response, content);
  });
  server.Post(std::string(kExtractPath), [settings](const Request& request, Response& response,
                                                    const httplib::ContentReader& content) {
    ExtractAddresses(settings, request, response, content);
  });
}

// Written out by hand because no library response exists at this point, so the default headers
// must be added here as well. The length is taken from the finished body, final newline included.
std::string RawErrorAnswer(int status) {
  const std::string body = ErrorJson(DefaultMessage(status));
  // Clients go by the number; the words are only for people, so other statuses share one.
  const char* const reason = status == 503   ? "Service Unavailable"
                            : status == 408 ? "Request Timeout"
                                            : "Error";
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  for (const auto& [name, value] : SecurityHeaders()) answer += name + ": " + value + "\r\n";
  if (status == 503) answer += "Retry-After: 1\r\n";
  answer += "Connection: close\r\nContent-Type: ";
  answer += kJsonType;
  answer += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return answer;
}

}  // namespace ardelink::tool::serve
