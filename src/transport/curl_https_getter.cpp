/*
 * Fetches one HTTPS resource with libcurl and reports the result as an HttpsResponse. Each Get
 * makes its own handle and its own Transfer, which KeepBody and ReadHeader fill through the user
 * pointer while curl_easy_perform runs; the response is put together only after that returns. The
 * body is bounded while it arrives, and a redirect is handed back to the caller instead of being
 * followed.
 */
#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "ardelink/https_getter.h"

namespace ardelink {
namespace {

// Lives on the stack of Get, so the callbacks may use it only while the transfer runs.
struct Transfer {
  std::size_t longest_body = 0;
  bool too_large = false;
  std::string body;
  std::optional<std::chrono::seconds> retry_after;
};

std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // The body never grows past longest_body, so this subtraction cannot wrap, while adding the
  // sizes could. With a limit of 100 and 90 bytes held, 10 more fit and 11 end the transfer.
  if (bytes > transfer->longest_body - transfer->body.size()) {
    transfer->too_large = true;
    return 0;  // ends the transfer
  }
  transfer->body.append(data, bytes);
  return bytes;
}

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// "Retry-After: 120" or an HTTP date.
std::optional<std::chrono::seconds> RetryAfter(std::string_view value) {
  value = Trimmed(value);
  if (value.empty()) return std::nullopt;
  if (value.find_first_not_of("0123456789") == std::string_view::npos) {
    // Ten digits or more are capped, which keeps strtol within a 32-bit long.
    if (value.size() > 9) return std::chrono::seconds(999999999);
    return std::chrono::seconds(std::strtol(std::string(value).c_str(), nullptr, 10));
  }
  // curl_getdate gives -1 for text it cannot read as a date. A date already past becomes a wait of
  // 0 seconds.
  const std::time_t when = curl_getdate(std::string(value).c_str(), nullptr);
  if (when < 0) return std::nullopt;
  const std::time_t now = std::time(nullptr);
  return std::chrono::seconds(when > now ? when - now : 0);
}

// libcurl calls this for each header line and ends the transfer unless the full byte count is
// returned, so lines of no interest return it too. If the header comes twice, the later one
// counts.
std::size_t ReadHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  constexpr std::string_view kRetryAfter = "retry-after:";
  if (line.size() > kRetryAfter.size()) {
    bool same = true;
    for (std::size_t i = 0; i < kRetryAfter.size() && same; ++i) {
      // Header names ignore case. The cast matters because tolower is undefined for negative char
      // values.
      same = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i]))) == kRetryAfter[i];
    }
    if (same) transfer->retry_after = RetryAfter(line.substr(kRetryAfter.size()));
  }
  return size * count;
}

class CurlHttpsGetter final : public HttpsGetter {
 public:
  CurlHttpsGetter() {
    // Once a process, before any thread makes a handle.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  HttpsResponse Get(const HttpsRequest& request) override {
    HttpsResponse response;
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(),
                                                                     curl_easy_cleanup);
    if (!handle) {
      response.failure = "the HTTP library could not start a transfer";
      return response;
    }
    CURL* const curl = handle.get();
    Transfer transfer;
    transfer.longest_body = request.longest_body;
    char error[CURL_ERROR_SIZE] = {};
    // libcurl does not copy this list, so it has to outlive the transfer.
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, "Accept: application/rdap+json, application/json"),
        curl_slist_free_all);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // A 3xx reply therefore counts as answered, with its target in `location`.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which do not mix with worker threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Bounds the whole transfer, connecting included. libcurl takes 0 as no limit.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.wait.count()));
    // Lets libcurl stop early when the announced length is over the limit; KeepBody also counts
    // bodies that announce none.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(request.longest_body));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "ardelink");
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    if (!request.ca_file.empty()) {
      // The system's folder of certificates stays trusted beside the file.
      curl_easy_setopt(curl, CURLOPT_CAINFO, request.ca_file.c_str());
    }
    const CURLcode done = curl_easy_perform(curl);
    // Checked before the general failure, because a transfer ended by KeepBody would otherwise be
    // reported as a plain write error.
    if (transfer.too_large || done == CURLE_FILESIZE_EXCEEDED) {
      response.outcome = HttpsResponse::Outcome::kBodyTooLarge;
      response.failure = "answer over " + std::to_string(request.longest_body) + " bytes";
      return response;
    }
    if (done != CURLE_OK) {
      // libcurl may leave the buffer empty, so the general text for the code stands in.
      response.failure = error[0] != '\0' ? std::string(error) : curl_easy_strerror(done);
      return response;
    }
    // Set for any HTTP status, so a 404 or 429 arrives here too and the caller must look at
    // `status`.
    response.outcome = HttpsResponse::Outcome::kAnswered;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    if (char* location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
      // The text belongs to the handle and is freed with it, so it is copied here.
      response.location = location;
    }
    response.body = std::move(transfer.body);
    response.retry_after = transfer.retry_after;
    return response;
  }
};

}  // namespace

std::shared_ptr<HttpsGetter> MakeHttpsGetter() { return std::make_shared<CurlHttpsGetter>(); }

}  // namespace ardelink
