/*
 * Starts the lookup server and holds the calling thread until it stops. The arguments are split
 * between the server's own settings and the tool's parser; the results set up the lookups, the
 * worker pool and the HTTP server, in that order. The calling thread then runs the accept loop
 * while a second one waits for a stop signal, cancels queued jobs, wakes connections through an
 * eventfd and ends the loop. The signals have to be blocked before any of these threads starts.
 */
#include "serve_command.h"

#include <arpa/inet.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "api_routes.h"
#include "lookup_config.h"
#include "connection_queue.h"
#include "exit_status.h"
#include "http_server.h"
#include "lookup_pool.h"
#include "options.h"
#include "visible_text.h"

namespace ardelink::tool::serve {
namespace {

// Nothing could listen (address in use, say): EX_OSERR.
constexpr int kExitCannotListen = 71;

// The defaults quoted here are written out by hand and have to follow ServeOptions and
// kDefaultJobs.
constexpr std::string_view kHelp =
    "Usage: ardelink serve [--listen HOST:PORT] [--connections N] [--queue N]\n"
    "                      [LOOKUP OPTION]...\n"
    "\n"
    "Serves a page for looking addresses up and a JSON API:\n"
    "  GET  /                                  the page\n"
    "  GET  /api/v1/lookup?address=A[&english=1][&logs=1]   one record\n"
    "  POST /api/v1/lookups[?english=1][&logs=1]  a JSON array of up to 10000\n"
    "       addresses; JSON Lines in input order\n"
    "There is no authentication: keep it on loopback or behind the site's own\n"
    "access control.\n"
    "\n"
    "Options:\n"
    "  --listen HOST:PORT   Address to listen on (default 127.0.0.1:8043; port 0\n"
    "                       picks a free one)\n"
    "  --connections N      Connections served at once (default 128); as many more\n"
    "                       wait, and past those a request gets 503\n"
    "  --queue N            Lookups waiting for a worker (default 256); past those\n"
    "                       a request gets 503\n"
    "  -j, --jobs N         Lookups in progress at once (default 8)\n"
    "  --request-timeout S  Seconds to read one request, and the longest a write\n"
    "                       may stall (default 10)\n"
    "The tool's lookup options (--server, --english, --all-log, --trace, --feed,\n"
    "--per-server, --cache, --no-cache, --max-age, --refresh ...; see ardelink\n"
    "--help) set up every lookup, and all requests share one per-server limit\n"
    "and one answer cache; --english and --logs give the defaults of the english\n"
    "and logs parameters. SIGINT or SIGTERM stops the server: queued lookups are\n"
    "cancelled (503), those in progress finish.\n";

constexpr unsigned kDefaultJobs = 8;
// Inclusive upper bounds for --connections and --queue; a larger value is a usage error, not cut
// down to the bound.
constexpr std::size_t kMaxConnections = 4096;
constexpr std::size_t kMaxQueue = 100000;

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 8043;
  std::size_t connections = 128;
  std::size_t queue = 256;
  // Only records that a jobs option was seen; its value is read by the tool's parser.
  bool jobs_given = false;
  std::chrono::milliseconds request_timeout{10000};
};

// Reads a whole number from 1 to high. The end check refuses trailing text such as "8x", and
// from_chars itself takes no sign, leading space or number too large for the type.
std::optional<std::size_t> Count(std::string_view text, std::size_t high) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 1 ||
      value > high) {
    return std::nullopt;
  }
  return value;
}

bool ReadListen(std::string_view text, ServeOptions& options) {
  // The last colon separates the port, so "[::1]:8043" gives "[::1]" and 8043. An empty host, as
  // in ":8043", is refused.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string host(text.substr(0, colon));
  // Brackets only mark off an IPv6 address in the argument; the host is kept as "::1", and
  // RunServe puts them back when it prints the URL.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string_view port = text.substr(colon + 1);
  int value = -1;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || error != std::errc{} || end != port.data() + port.size() || value < 0 ||
      value > 65535) {
    return false;
  }
  // Stored only once both halves are valid, so a refused value leaves the options as they were.
  options.host = std::move(host);
  options.port = value;
  return true;
}

bool IsLoopback(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr address{};
  return ::inet_pton(AF_INET, host.c_str(), &address) == 1 &&
         (ntohl(address.s_addr) >> 24) == 127;
}

struct Parsed {
  ServeOptions serve;
  Options tool;
};

// Takes the server's own options out and leaves the rest to the tool's
// parser, so that serve knows every lookup option the tool knows.
std::variant<Parsed, UsageError, EarlyExit> Parse(int argc, const char* const* argv) {
  Parsed parsed;
  // The tool's parser gets an argv of its own, with a program name in the first place.
  std::vector<const char*> rest{"ardelink"};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") return EarlyExit{std::string(kHelp)};
    std::string_view name = arg;
    std::optional<std::string_view> value;
    // Splits at the first '=', so a value may contain more of them. Short options are left whole.
    if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    if (name == "--listen" || name == "--connections" || name == "--queue" ||
        name == "--request-timeout") {
      if (!value) {
        if (i + 1 >= argc) return UsageError{std::string(name) + " needs a value (see serve --help)"};
        // Takes the next argument whatever it looks like, and the increment keeps the loop from
        // reading it again as an option.
        value = argv[++i];
      }
      bool good = false;
      if (name == "--listen") {
        good = ReadListen(*value, parsed.serve);
      } else if (name == "--request-timeout") {
        const auto seconds = Count(*value, 600);
        if (seconds) parsed.serve.request_timeout = std::chrono::seconds(*seconds);
        good = seconds.has_value();
      } else if (name == "--connections") {
        const auto count = Count(*value, kMaxConnections);
        if (count) parsed.serve.connections = *count;
        good = count.has_value();
      } else {
        const auto count = Count(*value, kMaxQueue);
        if (count) parsed.serve.queue = *count;
        good = count.has_value();
      }
      if (!good) return UsageError{"bad " + std::string(name) + " value '" + std::string(*value) + "'"};
      continue;
    }
    // Covers "-j 4", "-j4", "--jobs 4" and "--jobs=4". The argument is still passed on below.
    if (arg == "-j" || arg == "--jobs" || arg.starts_with("--jobs=") ||
        (arg.starts_with("-j") && !arg.starts_with("--"))) {
      parsed.serve.jobs_given = true;
    }
    rest.push_back(argv[i]);
  }
  CommandLine command_line = ParseCommandLine(static_cast<int>(rest.size()), rest.data());
  if (auto* usage = std::get_if<UsageError>(&command_line)) return *usage;
  if (auto* early = std::get_if<EarlyExit>(&command_line)) return *early;
  parsed.tool = std::get<Options>(std::move(command_line));
  // Whatever the tool's parser took for an address has no meaning here, so a stray word is
  // reported instead of ignored.
  if (!parsed.tool.addresses.empty()) {
    return UsageError{"serve takes no address; '" + parsed.tool.addresses.front() +
                      "' is not an option of serve (see serve --help)"};
  }
  return parsed;
}

// The one place SIGINT and SIGTERM arrive: every other thread has them
// blocked, so a lookup is never interrupted halfway.
class StopSignals {
 public:
  // Blocks the signals in the calling thread; threads created later inherit the mask. It is not
  // undone on destruction, so a late signal stays pending.
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  }
  const sigset_t& set() const { return set_; }

 private:
  sigset_t set_;
};

}  // namespace

// Returns the usage status for bad arguments, kExitCannotListen when setup or the accept loop
// fails, and 0 after an ordinary stop.
int RunServe(int argc, const char* const* argv) {
  auto parsed_or = Parse(argc, argv);
  if (auto* usage = std::get_if<UsageError>(&parsed_or)) {
    // The message quotes the arguments, which may come from anywhere.
    std::fprintf(stderr, "ardelink serve: %s\n", Visible(usage->message).c_str());
    return kExitUsage;
  }
  if (auto* early = std::get_if<EarlyExit>(&parsed_or)) {
    std::fwrite(early->text.data(), 1, early->text.size(), stdout);
    return kExitAllFound;
  }
  Parsed& parsed = std::get<Parsed>(parsed_or);
  const ServeOptions& serve = parsed.serve;
  // Without a jobs option the server uses its own default, not the one the tool's parser filled
  // in.
  const unsigned jobs = serve.jobs_given ? parsed.tool.jobs : kDefaultJobs;

  ::signal(SIGPIPE, SIG_IGN);
  const StopSignals signals;
  // Once written, an eventfd stays readable until someone reads it, so a single write can be seen
  // by every connection that polls it.
  const int stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd < 0) {
    std::fprintf(stderr, "ardelink serve: eventfd: %s\n", std::strerror(errno));
    return kExitCannotListen;
  }

  RouteSettings routes;
  routes.english = parsed.tool.lookup.english;
  routes.logs = parsed.tool.logs;
  // Kept within 1 to 16: the default 8 jobs give 8, while 40 jobs give 16.
  routes.batch_window = std::max<std::size_t>(1, std::min<std::size_t>(jobs, 16));
  // The server keeps a reference to these limits, so they are declared outside its block and
  // outlive it.
  ConnectionLimits limits;
  limits.request_read = serve.request_timeout;
  limits.write_stall = serve.request_timeout;

  int status = 0;
  {
    // Paths and messages may hold anything.
    const auto warn = [](const std::string& problem) {
      std::fprintf(stderr, "ardelink serve: warning: %s\n", Visible(problem).c_str());
    };
    LookupConfig config = ConfigOf(parsed.tool.lookup, parsed.tool.cache,
                                   OpenCache(parsed.tool.cache, warn),
                                   LookupView{routes.english, routes.logs});
    // A server's run has no end: it reuses only what the cache keeps.
    config.reuse = LookupConfig::Reuse::kCacheOnly;
    // Declaration order matters: destruction runs backwards, so the server goes first, then the
    // pool joins its workers, and only then do the lookups they use disappear.
    Lookups lookups(std::move(config));
    LookupPool pool(lookups, warn, jobs, serve.queue);
    HttpServer server(limits, stop_fd);
    InstallRoutes(server, pool, routes);
    const std::size_t connections = serve.connections;
    // The library owns the queue this returns and deletes it.
    server.new_task_queue = [connections] { return new ConnectionQueue(connections); };

    int port = serve.port;
    if (port == 0) {
      // With port 0 the system chooses, and the number returned here is the one printed for the
      // user.
      port = server.bind_to_any_port(serve.host);
    } else if (!server.bind_to_port(serve.host, port)) {
      port = -1;
    }
    if (port <= 0) {
      std::fprintf(stderr, "ardelink serve: cannot listen on %s:%d\n",
                   Visible(serve.host).c_str(), serve.port);
      ::close(stop_fd);
      return kExitCannotListen;
    }
    server.WidenBacklog(1024);
    if (!IsLoopback(serve.host)) {
      std::fprintf(stderr,
                   "ardelink serve: warning: listening on %s, which other machines may reach; "
                   "there is no authentication\n",
                   serve.host.c_str());
    }
    const bool bracket = serve.host.find(':') != std::string::npos;
    std::printf("ardelink serve: listening on http://%s%s%s:%d/\n", bracket ? "[" : "",
                serve.host.c_str(), bracket ? "]" : "", port);
    // Output to a pipe is buffered, so without the flush a script waiting for the chosen port
    // would see nothing while the server runs.
    std::fflush(stdout);

    std::atomic<bool> listening_over{false};
    std::thread stopper([&] {
      int signal_number = 0;
      sigwait(&signals.set(), &signal_number);
      if (listening_over) return;  // our own wake-up below
      // Comes before the wait for requests: handlers waiting on queued jobs get their empty
      // answers now and can finish, leaving only lookups already running.
      pool.Stop();
      const std::uint64_t one = 1;
      [[maybe_unused]] const auto written = ::write(stop_fd, &one, sizeof one);
      // Requests under way finish first (reads stop at the stop descriptor,
      // so no new one starts); then the accept loop, which may not have
      // started yet, is asked until it has ended. A second signal ends the
      // process at once.
      const timespec pause{0, 20 * 1000 * 1000};
      auto second_signal = [&] {
        // Serves as both the 20 ms pause between checks and the watch for a second signal; a
        // timeout returns -1.
        if (sigtimedwait(&signals.set(), nullptr, &pause) > 0 && !listening_over) {
          std::fputs("ardelink serve: stopped at once\n", stderr);
          // Skips destructors, so running lookups are not waited for. The status comes from the
          // first signal: 130 for SIGINT (2), 143 for SIGTERM (15).
          std::_Exit(128 + signal_number);
        }
      };
      while (server.requests_in_progress() > 0 && !listening_over) second_signal();
      while (!listening_over) {
        server.stop();
        second_signal();
      }
    });
    // Blocks here until the stopper ends the loop or it fails.
    if (!server.listen_after_bind()) status = kExitCannotListen;
    // Set before the SIGTERM below, so that the stopper takes that signal for a wake-up and not
    // for a user's request.
    listening_over = true;
    // Ends the stopper when the loop ended by itself.
    ::kill(::getpid(), SIGTERM);
    // The stopper uses the pool, the server and the flag by reference, so it must end before this
    // block does.
    stopper.join();
  }
  ::close(stop_fd);
  // Printed after the block, when the pool's destructor has joined the workers and the last lookup
  // is over.
  std::fprintf(stderr, "ardelink serve: stopped\n");
  return status;
}

}  // namespace ardelink::tool::serve
