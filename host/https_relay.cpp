/*
 * Fetches over HTTPS by passing each request to a separate helper process through a pair of pipes
 * and reading the answer back. RelayedHttpsGetter takes an idle helper or starts one, exchanges
 * one request and one response with it, and keeps it for later only after a whole answer; a failed
 * exchange stops the helper. Messages are runs of netstrings, and each Encode function must write
 * its fields in the order its Decode counterpart reads them. Requests may run side by side, since
 * each holds its own helper and the mutex guards just the idle list.
 */
#include "host/https_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "host/program_folder.h"

// POSIX leaves this declaration to the program. It passes the tool's own environment on to the
// helper.
extern char** environ;

namespace ardelink::host {
namespace {

// The limit in bytes for the text fields other than the body, whose limit comes with the request.
constexpr std::size_t kLongestField = 64 << 10;
// Added to the request's own wait, so that a helper that uses up all of it can still deliver its
// answer.
constexpr auto kHelperGrace = std::chrono::seconds(1);
constexpr const char* kHelperName = "ardelink-fetch";

// Appends one netstring: "abc" becomes "3:abc,". The length counts bytes, so a field may itself
// hold colons, commas or zero bytes.
void Put(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
  out += ',';
}

void Put(std::string& out, std::int64_t number) { Put(out, std::to_string(number)); }

// Reads netstrings in turn from a buffer.
class FieldReader {
 public:
  // The bytes are not copied: fields handed out point into the caller's buffer and are valid only
  // as long as it is.
  explicit FieldReader(std::string_view bytes) : bytes_(bytes) {}

  // nullopt: incomplete or broken (then broken() is true).
  std::optional<std::string_view> Next(std::size_t longest) {
    const std::size_t colon = bytes_.find(':', at_);
    if (colon == std::string_view::npos) {
      // A 64-bit length has at most 20 digits, so more bytes than that without a colon cannot be
      // the start of a field.
      broken_ = bytes_.size() - at_ > 20;
      return std::nullopt;
    }
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(bytes_.data() + at_, bytes_.data() + colon, length);
    // The number must reach right up to the colon, so "3x:" and ":" are broken. The limit is
    // checked before the field has arrived, so an oversized one is refused without being
    // collected.
    if (error != std::errc() || end != bytes_.data() + colon || colon == at_ || length > longest) {
      broken_ = true;
      return std::nullopt;
    }
    // One byte more than the length, for the closing comma: "3:abc" is incomplete, "3:abcd" is
    // broken and "3:abc," is whole.
    if (bytes_.size() - colon - 1 < length + 1) return std::nullopt;
    if (bytes_[colon + 1 + length] != ',') {
      broken_ = true;
      return std::nullopt;
    }
    const std::string_view field = bytes_.substr(colon + 1, length);
    // Moves on only after a whole field. With "3:abc," at the start, 1 + 3 + 2 gives 6, where the
    // next field begins.
    at_ = colon + length + 2;
    return field;
  }

  std::optional<std::int64_t> NextNumber() {
    // The longest 64-bit number, "-9223372036854775808", has 20 characters.
    const auto field = Next(20);
    if (!field) return std::nullopt;
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(field->data(), field->data() + field->size(), number);
    if (error != std::errc() || end != field->data() + field->size()) {
      broken_ = true;
      return std::nullopt;
    }
    return number;
  }

  // The same into plain values (what GCC's flow analysis follows through
  // chains of optionals less well): false when incomplete or broken.
  bool Next(std::string_view& field, std::size_t longest) {
    const auto next = Next(longest);
    if (next) field = *next;
    return next.has_value();
  }
  bool Next(std::int64_t& number) {
    const auto next = NextNumber();
    // Otherwise the caller's starting value stands, which the decoders count on, as they check
    // ranges even after an incomplete read.
    if (next) number = *next;
    return next.has_value();
  }

  bool broken() const { return broken_; }
  std::size_t used() const { return at_; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool broken_ = false;
};

// One running helper and its two pipes.
struct Helper {
  // In these three, -1 means nothing to kill or close, so Stop may run on a half-made helper and
  // more than once.
  pid_t pid = -1;
  int to_helper = -1;
  int from_helper = -1;

  ~Helper() { Stop(); }

  void Stop() {
    if (to_helper >= 0) close(to_helper);
    if (from_helper >= 0) close(from_helper);
    to_helper = from_helper = -1;
    if (pid > 0) {
      // SIGKILL cannot be caught, so the wait below does not depend on the helper's cooperation.
      // Without that wait the ended process would stay as a zombie.
      kill(pid, SIGKILL);
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      pid = -1;
    }
  }
};

std::unique_ptr<Helper> StartHelper(const std::string& path, std::string& failure) {
  int in[2];
  int out[2];
  // O_CLOEXEC keeps these ends out of helpers that other threads start meanwhile; a stray copy of
  // a write end would hide the end of file from its reader.
  if (pipe2(in, O_CLOEXEC) != 0) {
    failure = "no pipe for " + path;
    return nullptr;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    failure = "no pipe for " + path;
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 do not carry the close-on-exec flag, so the helper keeps just these
  // two ends, as its standard input and output.
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  auto helper = std::make_unique<Helper>();
  char* arguments[] = {const_cast<char*>(kHelperName), nullptr};
  const int spawned = posix_spawn(&helper->pid, path.c_str(), &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The helper's ends are of no use here, and while the tool held out[1] itself, reading would not
  // report that the helper has ended.
  close(in[0]);
  close(out[1]);
  helper->to_helper = in[1];
  helper->from_helper = out[0];
  if (spawned != 0) {
    // The pid is unspecified after a failed spawn; without this reset, the destructor could kill
    // some other process. The two pipe ends are closed by it as well.
    helper->pid = -1;
    // posix_spawn returns the error number instead of setting errno.
    failure = "cannot run " + path + ": " + std::string(std::strerror(spawned));
    return nullptr;
  }
  return helper;
}

// True once poll reports anything, an error or hang-up included, which the read or write that
// follows then meets. The time left is worked out anew each round, so signals do not extend the
// deadline.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    // Less than a millisecond counts as expired. A negative timeout must not reach poll, which
    // would then wait without limit.
    if (left.count() <= 0) return false;
    pollfd one{fd, events, 0};
    const int ready = poll(&one, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

class RelayedHttpsGetter final : public HttpsGetter {
 public:
  // Ignoring the signal holds for the whole process; a write to a dead helper then fails with
  // EPIPE, which Exchange reports as a failure.
  explicit RelayedHttpsGetter(std::string path) : path_(std::move(path)) {
    // A helper that died must not end the tool when written to.
    signal(SIGPIPE, SIG_IGN);
  }

  HttpsResponse Get(const HttpsRequest& request) override {
    std::unique_ptr<Helper> helper = Take();
    HttpsResponse failed;
    if (!helper) {
      helper = StartHelper(path_, failed.failure);
      if (!helper) return failed;
    }
    // One deadline for sending and receiving together, counted from after the helper's start.
    const auto until = std::chrono::steady_clock::now() + request.wait + kHelperGrace;
    std::optional<HttpsResponse> response = Exchange(*helper, request, until, failed.failure);
    if (!response) return failed;  // the helper is dropped, and stopped
    // Only a helper that gave a whole response goes back, so a late answer to an abandoned request
    // cannot be taken for the answer to the next.
    GiveBack(std::move(helper));
    return std::move(*response);
  }

 private:
  std::optional<HttpsResponse> Exchange(Helper& helper, const HttpsRequest& request,
                                        std::chrono::steady_clock::time_point until,
                                        std::string& failure) {
    const std::string message = EncodeRequest(request);
    std::string_view left = message;
    while (!left.empty()) {
      if (!WaitFor(helper.to_helper, POLLOUT, until)) {
        failure = path_ + " took no request";
        return std::nullopt;
      }
      const ssize_t written = write(helper.to_helper, left.data(), left.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        failure = path_ + " took no request";
        return std::nullopt;
      }
      // A pipe may take only part of the message, so the rest goes round again.
      left.remove_prefix(static_cast<std::size_t>(written));
    }
    std::string received;
    char buffer[65536];
    for (;;) {
      Decoded decoded;
      // Decodes from the first byte again after each read. The first round sees an empty buffer,
      // which counts as incomplete, not broken.
      if (auto response = DecodeResponse(received, request.longest_body, decoded)) return response;
      if (decoded.broken) {
        failure = path_ + " answered what is no response";
        return std::nullopt;
      }
      if (!WaitFor(helper.from_helper, POLLIN, until)) {
        failure = path_ + " gave no answer in time";
        return std::nullopt;
      }
      const ssize_t read_now = read(helper.from_helper, buffer, sizeof buffer);
      if (read_now < 0 && errno == EINTR) continue;
      // Zero is the end of file: the helper closed its output before its answer was whole.
      if (read_now <= 0) {
        failure = path_ + " ended without an answer";
        return std::nullopt;
      }
      received.append(buffer, static_cast<std::size_t>(read_now));
    }
  }

  // Null when no helper is idle; Get then starts one without holding the lock.
  std::unique_ptr<Helper> Take() {
    const std::lock_guard lock(mutex_);
    if (idle_.empty()) return nullptr;
    std::unique_ptr<Helper> helper = std::move(idle_.back());
    idle_.pop_back();
    return helper;
  }

  // A helper is started only when none is idle, so the list grows no longer than the largest
  // number of requests that ran at once.
  void GiveBack(std::unique_ptr<Helper> helper) {
    const std::lock_guard lock(mutex_);
    idle_.push_back(std::move(helper));
  }

  std::string path_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Helper>> idle_;
};

}  // namespace

std::string EncodeRequest(const HttpsRequest& request) {
  std::string out;
  Put(out, request.url);
  Put(out, static_cast<std::int64_t>(request.wait.count()));
  Put(out, static_cast<std::int64_t>(request.longest_body));
  Put(out, request.ca_file);
  return out;
}

std::string EncodeResponse(const HttpsResponse& response) {
  std::string out;
  Put(out, static_cast<std::int64_t>(response.outcome));
  Put(out, static_cast<std::int64_t>(response.status));
  Put(out, response.location);
  // -1 stands for no value, since 0 seconds is a value of its own; DecodeResponse maps negative
  // numbers back to none.
  Put(out, response.retry_after ? static_cast<std::int64_t>(response.retry_after->count()) : -1);
  Put(out, response.failure);
  Put(out, response.body);
  return out;
}

// Nothing with broken false means more bytes are needed; with broken true, more would not help.
// The used count is set only on success and tells how many bytes the request took.
std::optional<HttpsRequest> DecodeRequest(std::string_view bytes, Decoded& decoded) {
  FieldReader reader(bytes);
  std::string_view url;
  std::string_view ca_file;
  std::int64_t wait = 0;
  std::int64_t longest = 0;
  const bool whole = reader.Next(url, kLongestField) && reader.Next(wait) &&
                     reader.Next(longest) && reader.Next(ca_file, kLongestField);
  decoded.broken = reader.broken() || wait < 0 || longest < 0;
  if (!whole || decoded.broken) return std::nullopt;
  HttpsRequest request;
  request.url = std::string(url);
  request.wait = std::chrono::milliseconds(wait);
  request.longest_body = static_cast<std::size_t>(longest);
  request.ca_file = std::string(ca_file);
  decoded.used = reader.used();
  return request;
}

std::optional<HttpsResponse> DecodeResponse(std::string_view bytes, std::size_t longest_body,
                                            Decoded& decoded) {
  FieldReader reader(bytes);
  std::int64_t outcome = 0;
  std::int64_t status = 0;
  std::int64_t retry_after = -1;
  std::string_view location;
  std::string_view failure;
  std::string_view body;
  const bool whole = reader.Next(outcome) && reader.Next(status) &&
                     reader.Next(location, kLongestField) && reader.Next(retry_after) &&
                     reader.Next(failure, kLongestField) && reader.Next(body, longest_body);
  // Checked before the cast below, so only 0, 1 and 2 become an Outcome. An outcome out of range
  // is refused even while later fields are still to come.
  decoded.broken = reader.broken() || outcome < 0 || outcome > 2;
  if (!whole || decoded.broken) return std::nullopt;
  HttpsResponse response;
  response.outcome = static_cast<HttpsResponse::Outcome>(outcome);
  response.status = static_cast<long>(status);
  response.location = std::string(location);
  if (retry_after >= 0) response.retry_after = std::chrono::seconds(retry_after);
  response.failure = std::string(failure);
  response.body = std::string(body);
  decoded.used = reader.used();
  return response;
}

std::shared_ptr<HttpsGetter> MakeRelayedHttpsGetter(std::string helper) {
  return std::make_shared<RelayedHttpsGetter>(std::move(helper));
}

// Looks beside the program first, then in ../libexec/ardelink, and takes the first candidate that
// may be executed.
std::string FetchHelperPath() {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return kHelperName;
  for (const std::string& candidate :
       {folder + "/" + kHelperName, folder + "/../libexec/ardelink/" + kHelperName}) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  // Neither can be run; the path beside the program is returned all the same, so that the failure
  // message from StartHelper names it.
  return folder + "/" + kHelperName;
}

}  // namespace ardelink::host
