#include "serve_command.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "api_routes.h"
#include "ardelink/https_getter.h"
#include "host/exit_status.h"
#include "host/lookup_config.h"
#include "host/options.h"
#include "host/visible_text.h"
#include "http_server.h"
#include "lookup_pool.h"

namespace ardelink::tool::serve {
namespace {

// Nothing could listen (address in use, say): EX_OSERR.
constexpr int kExitCannotListen = 71;

// Blocks from this size up are mapped for themselves and unmapped when
// freed. The allocator would otherwise raise the bound after the first
// large free and keep each thread's request bodies in its own arena, where
// trimming does not reach: a burst of large bodies would stay resident.
constexpr int kMappedBlock = 128 * 1024;

constexpr std::string_view kHelp =
    "Usage: ardelink serve [--listen HOST:PORT] [--allow-host NAME]... [--connections N]\n"
    "                      [--queue N] [LOOKUP OPTION]...\n"
    "\n"
    "Serves a page for looking addresses up and a JSON API:\n"
    "  GET  /                                  the page\n"
    "  GET  /api/v1/lookup?address=A[&english=1][&logs=1]   one record\n"
    "  POST /api/v1/lookups[?english=1][&logs=1]  a JSON array of up to 10000\n"
    "       addresses; JSON Lines in input order\n"
    "  POST /api/v1/extract                    {\"text\": T}: the distinct addresses\n"
    "       found in T (a log), up to 10000\n"
    "There is no authentication: keep it on loopback or behind the site's own\n"
    "access control. Only requests whose Host names the listening address\n"
    "(127.0.0.1, localhost or [::1] with its port) or an --allow-host name are\n"
    "answered (else 421); the API refuses other sites' pages (403) and POST\n"
    "bodies that are not application/json (415).\n"
    "\n"
    "Options:\n"
    "  --listen HOST:PORT   Address to listen on (default 127.0.0.1:8043; port 0\n"
    "                       picks a free one)\n"
    "  --allow-host NAME    Answer requests whose Host is NAME (with any port) or\n"
    "                       NAME:PORT too, as behind a proxy; repeatable\n"
    "  --connections N      Requests served at once (default 128); as many more\n"
    "                       wait, and past those a request gets 503\n"
    "  --queue N            Lookups waiting for a worker (default 256); past those\n"
    "                       a request gets 503\n"
    "  -j, --jobs N         Lookups in progress at once (default 8)\n"
    "  --request-timeout S  Seconds to read one request, and the longest a write\n"
    "                       may stall (default 10)\n"
    "  --header-timeout S   Seconds for a request's line and headers to come in\n"
    "                       (default 3); past it, 408\n"
    "The tool's lookup options (--server, --english, --all-log, --trace, --feed,\n"
    "--route, --per-server, --cache, --no-cache, --max-age, --refresh,\n"
    "--transport, --rdap-bootstrap, --rdap-ca-file ...; see ardelink --help)\n"
    "set up every lookup, and all requests share one per-server\n"
    "limit and one answer cache; --english and --logs give the defaults of the\n"
    "english and logs parameters; --lang en (or the configuration's language)\n"
    "gives the records' countries, ranges and failure texts in English. The\n"
    "tool's configuration file is read as the tool reads it (--config FILE,\n"
    "--no-config; options win over it).\n"
    "SIGINT or SIGTERM stops the server: queued lookups are\n"
    "cancelled (503), those in progress finish.\n";

bool IsLoopback(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr address{};
  return ::inet_pton(AF_INET, host.c_str(), &address) == 1 &&
         (ntohl(address.s_addr) >> 24) == 127;
}

// The one place SIGINT and SIGTERM arrive: every other thread has them
// blocked, so a lookup is never interrupted halfway.
class StopSignals {
 public:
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

int RunServe(int argc, const char* const* argv) {
  // The tool's option table with the server's rows: every lookup option
  // reads the same in both programs.
  auto command_line = ParseServerCommandLine(argc, argv, kHelp);
  if (auto* usage = std::get_if<UsageError>(&command_line)) {
    // The message quotes the arguments, which may come from anywhere.
    std::fprintf(stderr, "ardelink serve: %s\n", Visible(usage->message).c_str());
    return kExitUsage;
  }
  if (auto* early = std::get_if<EarlyExit>(&command_line)) {
    std::fwrite(early->text.data(), 1, early->text.size(), stdout);
    return kExitAllFound;
  }
  Options& options = std::get<Options>(command_line);
  const ServerOptions& serve = options.server;
  const unsigned jobs = options.jobs;

  ::mallopt(M_MMAP_THRESHOLD, kMappedBlock);
  ::signal(SIGPIPE, SIG_IGN);
  // A write past the file size limit fails (EFBIG) and is told, instead of
  // ending the server.
  ::signal(SIGXFSZ, SIG_IGN);
  const StopSignals signals;
  const int stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd < 0) {
    std::fprintf(stderr, "ardelink serve: eventfd: %s\n", std::strerror(errno));
    return kExitCannotListen;
  }

  RouteSettings routes;
  routes.english = options.lookup.english;
  routes.logs = options.logs;
  routes.as_numbers = options.asn;
  routes.batch_window = std::max<std::size_t>(1, std::min<std::size_t>(jobs, 16));
  routes.language = options.language;
  ConnectionLimits limits;
  limits.request_read = serve.request_timeout;
  limits.write_stall = serve.request_timeout;
  limits.header_read = std::min(serve.header_timeout, serve.request_timeout);

  int status = 0;
  {
    // Paths and messages may hold anything.
    const auto warn = [](const std::string& problem) {
      std::fprintf(stderr, "ardelink serve: warning: %s\n", Visible(problem).c_str());
    };
    LookupConfig config =
        ConfigOf(options, OpenCache(options.cache, warn), LookupView{routes.english, routes.logs});
    if (config.settings.transport != Transport::kWhois) {
      config.settings.https_getter = MakeHttpsGetter();
    }
    // A server's run has no end: it reuses only what the cache keeps.
    config.reuse = LookupConfig::Reuse::kCacheOnly;
    Lookups lookups(std::move(config));
    LookupPool pool(lookups, warn, jobs, serve.queue);
    HttpServer server(limits, serve.connections, stop_fd,
                      {RawErrorAnswer(503), RawErrorAnswer(408)});

    int port = serve.port;
    if (port == 0) {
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
    InstallRoutes(server, pool, routes, HostNames(serve.host, port, serve.allowed_hosts));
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
    std::fflush(stdout);

    std::atomic<bool> listening_over{false};
    std::thread stopper([&] {
      int signal_number = 0;
      sigwait(&signals.set(), &signal_number);
      if (listening_over) return;  // our own wake-up below
      pool.Stop();
      const std::uint64_t one = 1;
      [[maybe_unused]] const auto written = ::write(stop_fd, &one, sizeof one);
      // Requests under way finish first (reads stop at the stop descriptor,
      // so no new one starts); then the accept loop, which may not have
      // started yet, is asked until it has ended. A second signal ends the
      // process at once.
      const timespec pause{0, 20 * 1000 * 1000};
      auto second_signal = [&] {
        if (sigtimedwait(&signals.set(), nullptr, &pause) > 0 && !listening_over) {
          std::fputs("ardelink serve: stopped at once\n", stderr);
          std::_Exit(128 + signal_number);
        }
      };
      while (server.requests_in_progress() > 0 && !listening_over) second_signal();
      while (!listening_over) {
        server.stop();
        second_signal();
      }
    });
    if (!server.listen_after_bind()) status = kExitCannotListen;
    listening_over = true;
    // Ends the stopper when the loop ended by itself.
    ::kill(::getpid(), SIGTERM);
    stopper.join();
  }
  ::close(stop_fd);
  std::fprintf(stderr, "ardelink serve: stopped\n");
  return status;
}

}  // namespace ardelink::tool::serve
