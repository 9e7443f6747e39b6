// ardelink [OPTION]... [ADDRESS]...: looks IPv4 and IPv6 addresses up
// through the WHOIS registry chain and prints what each lookup found.

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "ardelink/answer_cache.h"
#include "ardelink/who.h"
#include "ardelink/lookups.h"
#include "batch_runner.h"
#include "cache_command.h"
#include "host/address_source.h"
#include "host/addresses_in_text.h"
#include "host/exit_status.h"
#include "host/https_relay.h"
#include "host/lookup_config.h"
#include "host/options.h"
#include "host/output_format.h"
#include "host/visible_text.h"
#include "lookup_status.h"
#include "progress_line.h"
#include "serve_launch.h"

namespace ardelink::tool {
namespace {

// A closed standard descriptor would be taken by the next socket or trace
// file, and output meant for the user would go there. Standard input and
// error get /dev/null; standard output gets it read-only, so that writing
// to it fails as writing to a closed one does.
void HoldStandardDescriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", fd == STDOUT_FILENO ? O_RDONLY : O_RDWR);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

// Output that cannot be written ends the run: nothing more could reach the
// user. A broken pipe is the reader's choice and ends it quietly (as the
// signal does when it is not ignored).
void WriteOut(std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (std::fflush(stdout) == 0 && written) return;
  const int error = errno;
  if (error != EPIPE) {
    std::fprintf(stderr, "ardelink: cannot write standard output: %s\n", std::strerror(error));
  }
  // Lookups under way on other threads are abandoned with the run.
  ::_exit(kExitOutputError);
}

// The trace file problem is told once a run, however many lookups meet it.
class TraceWarning {
 public:
  void Tell(const std::string& problem) {
    if (told_ || problem.empty()) return;
    told_ = true;
    // The path is the current folder's, whatever its name holds.
    std::fprintf(stderr, "ardelink: warning: no trace written: %s\n", Visible(problem).c_str());
  }

 private:
  bool told_ = false;
};

void Warn(const std::string& problem) {
  // Paths and messages may hold anything.
  std::fprintf(stderr, "ardelink: warning: %s\n", Visible(problem).c_str());
}

// --refresh without an address: nothing kept for the run's servers is
// trusted any more, not only what a list of addresses would mend.
void DropKeptAnswers(AnswerCache& cache, const Options& options) {
  try {
    const std::size_t dropped = cache.DropServers(AnswerCache::ServersKey(options.lookup.settings));
    std::fprintf(stderr, "ardelink: --refresh: dropped the %zu answers kept for these servers\n",
                 dropped);
  } catch (const CacheError& e) {
    Warn(std::string("answer cache: nothing dropped: ") + e.what());
  }
}

int Run(Options& options) {
  TraceWarning trace_warning;
  // The file starts anew once and every lookup appends: it holds the whole
  // run, and lookups at once cannot empty it under one another.
  if (options.lookup.trace && !options.lookup.append) {
    trace_warning.Tell(StartTraceFileAnew());
    options.lookup.append = true;
  }

  // Someone who typed the bare command should not face a silent wait.
  const bool reads_standard_input =
      options.extract ? options.inputs.empty() : options.addresses.empty();
  if (reads_standard_input && ::isatty(STDIN_FILENO) == 1) {
    std::fputs(options.extract
                   ? "ardelink: reading text from standard input (end with Ctrl-D; "
                     "ardelink --help for help)\n"
                   : "ardelink: reading addresses from standard input, one a line "
                     "(end with Ctrl-D; ardelink --help for help)\n",
               stderr);
  }

  AddressesInText* text = nullptr;
  std::optional<AddressSource> chosen;
  if (options.extract) {
    auto opened = AddressesInText::Open(options.inputs, options.asn);
    if (auto* problem = std::get_if<std::string>(&opened)) {
      std::fprintf(stderr, "ardelink: %s\n", Visible(*problem).c_str());
      return kExitUsage;
    }
    auto& found = std::get<std::unique_ptr<AddressesInText>>(opened);
    text = found.get();
    chosen.emplace(std::move(found));
  } else if (options.addresses.empty()) {
    chosen.emplace(stdin);
  } else {
    chosen.emplace(std::move(options.addresses));
  }
  AddressSource& source = *chosen;
  const LookupView view{options.lookup.english, options.logs};
  const std::shared_ptr<AnswerCache> cache = OpenCache(options.cache, Warn);
  // The helper makes the HTTPS GETs: the tool itself loads no HTTP or TLS
  // library, and a run over port 43 alone never starts it.
  if (options.lookup.settings.transport != Transport::kWhois) {
    options.lookup.settings.https_getter = host::MakeRelayedHttpsGetter(host::FetchHelperPath());
  }
  Lookups lookups(ConfigOf(options, cache, view));
  const auto formatter = MakeResultFormatter(options.format, view, options.language);
  ProgressLine progress(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1);
  ExitStatusTally tally;
  UnreachableSummary unreachable;
  RefusedSummary refused;
  DegradedSummary degraded;
  // Read by the progress ticks, which may come from a signal handler.
  std::atomic<std::size_t> done = 0;

  WriteOut(formatter->Header());
  auto deliver = [&](const Record& result) {
    progress.Clear();
    trace_warning.Tell(result.trace_error);
    if (const auto warning = lookups.TakeWarning()) Warn(*warning);
    WriteOut(formatter->Format(result));
    tally.Add(result.status);
    unreachable.Add(result);
    refused.Add(result);
    degraded.Add(result);
    ++done;
    progress.Show(done, source.read_count(), source.total());
  };
  std::function<void()> idle;
  if (progress.enabled()) idle = [&] { progress.Show(done, source.read_count(), source.total()); };

  RunBatch(lookups, options.jobs, source, deliver, idle);
  progress.Clear();
  if (options.cache.refresh && done == 0 && cache) DropKeptAnswers(*cache, options);
  if (text != nullptr && !text->read_error().empty()) Warn(text->read_error());
  if (const auto line = degraded.Line()) std::fprintf(stderr, "ardelink: %s\n", line->c_str());
  if (const auto line = unreachable.Line(options.language)) {
    // The host name is the configuration's, which may hold anything.
    std::fprintf(stderr, "ardelink: %s\n", Visible(*line).c_str());
  }
  if (const auto line = refused.Line()) std::fprintf(stderr, "ardelink: %s\n", line->c_str());
  return tally.status();
}

// Output is flushed, and whatever else the run made is the system's to take
// back: ending here skips the destructors of thread and static objects,
// whose code would first have to be brought into memory. Under the
// sanitizers the run ends normally, since they report at exit.
[[noreturn]] void EndRun(int status) {
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  std::exit(status);
#else
  ::_exit(status);
#endif
}

int Main(int argc, char** argv) {
  // A fixed threshold keeps the buffers of a large answer mapped on their
  // own, so they go back to the system when freed. Left to adjust itself,
  // the threshold rises after the first such free and later buffers stay
  // in the heap: a lookup of a 10 MiB answer then peaks 35 MB higher.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // Past a file size limit a write fails with EFBIG instead of ending the
  // run without a word: the cache and the trace file warn, and standard
  // output is the usual write error.
  ::signal(SIGXFSZ, SIG_IGN);
  HoldStandardDescriptors();
  try {
    if (argc > 1 && std::string_view(argv[1]) == "serve") return serve::ExecServe(argc, argv);
    if (argc > 1 && std::string_view(argv[1]) == "cache") return RunCacheCommand(argc, argv);
    CommandLine command_line = ParseCommandLine(argc, argv);
    if (auto* usage = std::get_if<UsageError>(&command_line)) {
      // The message quotes the arguments, which may come from anywhere.
      std::fprintf(stderr, "ardelink: %s\n", Visible(usage->message).c_str());
      return kExitUsage;
    }
    if (auto* early = std::get_if<EarlyExit>(&command_line)) {
      WriteOut(early->text);
      return kExitAllFound;
    }
    return Run(std::get<Options>(command_line));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ardelink: %s\n", e.what());
    return kExitLookupError;
  }
}

}  // namespace
}  // namespace ardelink::tool

int main(int argc, char** argv) {
  ardelink::tool::EndRun(ardelink::tool::Main(argc, argv));
}
