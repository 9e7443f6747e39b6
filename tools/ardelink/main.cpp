// ardelink [OPTION]... [ADDRESS]...: looks IPv4 addresses up through the
// WHOIS registry chain and prints what each lookup found.

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "address_source.h"
#include "batch_runner.h"
#include "exit_status.h"
#include "lookup_status.h"
#include "options.h"
#include "output_format.h"
#include "progress_line.h"

namespace ardelink::tool {
namespace {

void WriteOut(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

int Run(Options& options) {
  AddressSource source = options.addresses.empty() ? AddressSource(stdin)
                                                   : AddressSource(std::move(options.addresses));
  const auto formatter = MakeResultFormatter(options.format, options.logs);
  ProgressLine progress(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1);
  ExitStatusTally tally;
  UnreachableSummary unreachable;
  std::size_t done = 0;

  WriteOut(formatter->Header());
  auto deliver = [&](const LookupResult& result) {
    progress.Clear();
    WriteOut(formatter->Record(result));
    tally.Add(result.status);
    unreachable.Add(result);
    ++done;
    progress.Show(done, source.read_count(), source.total());
  };
  auto idle = [&] { progress.Show(done, source.read_count(), source.total()); };

  BatchRunner(options.lookup, options.jobs, options.logs).Run(source, deliver, idle);
  progress.Clear();
  if (const auto line = unreachable.Line()) std::fprintf(stderr, "ardelink: %s\n", line->c_str());
  return tally.status();
}

}  // namespace
}  // namespace ardelink::tool

int main(int argc, char** argv) {
  using namespace ardelink::tool;
  try {
    CommandLine command_line = ParseCommandLine(argc, argv);
    if (auto* usage = std::get_if<UsageError>(&command_line)) {
      std::fprintf(stderr, "ardelink: %s\n", usage->message.c_str());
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
