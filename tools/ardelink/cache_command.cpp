/*
 * Carries out the cache subcommand: reads the verb and its options into a CacheCommand, runs it
 * against the cache file and turns the outcome into an exit status. Parse settles every usage
 * question before Run looks at the file, and Run opens no cache for a missing file or for the path
 * verb. Results are built as one string and go out through Write, so a failed write shows in the
 * status, while a CacheError becomes a message on standard error.
 */
#include "cache_command.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "ardelink/answer_cache.h"
#include "host/answer_time.h"
#include "host/exit_status.h"
#include "host/options.h"
#include "host/range_text.h"
#include "host/visible_text.h"

namespace ardelink::tool {
namespace {

constexpr std::string_view kHelp =
    "Usage: ardelink cache COMMAND [OPTION]...\n"
    "Looks after the answer cache.\n"
    "\n"
    "Commands:\n"
    "  stats    answers, networks, file size, oldest and newest answer, answers\n"
    "           by status and by the registry that gave them\n"
    "  list     the kept answers as tab-separated values, oldest first\n"
    "  prune    drop the answers the options take, then make the file small\n"
    "  clear    drop every answer and make the file small\n"
    "  path     print the cache file's name\n"
    "\n"
    "Options:\n"
    "      --cache FILE           the cache in FILE instead of the default file\n"
    "      --max-age DURATION     the age lookups reuse answers for (default 7d);\n"
    "                             opening drops answers ten times as old, once a day\n"
    "  list and prune take the answers that meet every option given:\n"
    "      --older-than DURATION  answered at least this long ago, as 90s, 12h, 30d\n"
    "      --younger-than DURATION  answered less than this long ago\n"
    "      --status TEXT          of this status (OK, NotFound, ...); repeatable\n"
    "      --not-found            of the status NotFound\n"
    "      --failed               of a failed lookup: any status but OK and NotFound\n"
    "                             (with --status or --not-found: any of them)\n"
    "      --registry NAME|HOST   given by this registry (jpnic, ..., radb) or server\n"
    "      --range RANGE          for an address of RANGE: ADDRESS, FIRST-LAST or\n"
    "                             ADDRESS/PREFIX\n"
    "  -h, --help                 print this help and exit\n"
    "\n"
    "prune wants at least one of the options that take answers; clear drops all.\n";

enum class Verb { kStats, kList, kPrune, kClear, kPath };

struct CacheCommand {
  Verb verb = Verb::kStats;
  std::optional<std::string> path;
  std::chrono::seconds max_age = AnswerCache::kDefaultMaxAge;
  CacheFilter filter;
  // Set by any option that picks answers, so that Parse can tell a prune given none from one that
  // has a filter.
  bool filtered = false;
};

struct Usage {
  std::string message;  // empty: --help
};

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::optional<Verb> VerbOf(std::string_view word) {
  constexpr std::pair<std::string_view, Verb> kVerbs[] = {
      {"stats", Verb::kStats}, {"list", Verb::kList},   {"prune", Verb::kPrune},
      {"clear", Verb::kClear}, {"path", Verb::kPath}};
  for (const auto& [name, verb] : kVerbs) {
    if (name == word) return verb;
  }
  return std::nullopt;
}

// The options of the cache command: "--name VALUE", "--name=VALUE" or a flag.
std::variant<CacheCommand, Usage> Parse(int argc, const char* const* argv) {
  CacheCommand command;
  if (argc < 3) return Usage{"cache wants a command: stats, list, prune, clear or path (see cache --help)"};
  const std::string_view word = argv[2];
  if (word == "--help" || word == "-h") return Usage{};
  const auto verb = VerbOf(word);
  if (!verb) {
    return Usage{"unknown cache command " + Quoted(word) +
                 ": want stats, list, prune, clear or path (see cache --help)"};
  }
  command.verb = *verb;
  const bool takes_filter = *verb == Verb::kList || *verb == Verb::kPrune;
  for (int i = 3; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") return Usage{};
    // Single-dash words other than -h end here too. A bare "--" passes with an empty name and is
    // refused below as an unknown option.
    if (!argument.starts_with("--")) {
      return Usage{"unexpected " + Quoted(argument) + " after cache " + std::string(word) +
                   " (see cache --help)"};
    }
    std::string_view name = argument.substr(2);
    std::optional<std::string_view> value;
    // The split is at the first '=', so --cache=a=b gives the name cache and the value a=b.
    // --cache= gives a value that is present but empty, so the next argument is not taken for it.
    if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const bool flag = name == "failed" || name == "not-found";
    const bool filter_option = flag || name == "older-than" || name == "younger-than" ||
                               name == "status" || name == "registry" || name == "range";
    if (!filter_option && name != "cache" && name != "max-age") {
      return Usage{"unknown option " + Quoted(argument.substr(0, 2 + name.size())) +
                   " of cache (see cache --help)"};
    }
    if (filter_option && !takes_filter) {
      return Usage{"cache " + std::string(word) + " takes no --" + std::string(name) +
                   " (list and prune do)"};
    }
    if (flag) {
      if (value) return Usage{"option --" + std::string(name) + " takes no value"};
    } else if (!value) {
      if (i + 1 >= argc) return Usage{"option --" + std::string(name) + " wants a value"};
      // The next argument is taken whatever it looks like: --cache --help names a file called
      // --help. Moving i past it keeps the loop from reading it as an option.
      value = argv[++i];
    }
    const std::string text(value.value_or(""));
    const auto bad = [&](std::string_view want) {
      return Usage{"bad --" + std::string(name) + " value " + Quoted(text) + ": want " +
                   std::string(want)};
    };
    if (filter_option) command.filtered = true;
    if (name == "cache") {
      if (text.empty()) return Usage{"--cache wants a file name"};
      command.path = text;
    } else if (name == "max-age" || name == "older-than" || name == "younger-than") {
      const auto age = ReadDuration(text);
      if (!age) return bad("a whole number and s, m, h or d, such as 12h or 7d");
      // A repeated option replaces its earlier value, here and for --cache, --registry and
      // --range; statuses add up instead.
      if (name == "max-age") command.max_age = *age;
      if (name == "older-than") command.filter.older_than = *age;
      if (name == "younger-than") command.filter.younger_than = *age;
    } else if (name == "status") {
      if (text.empty()) return bad("a status text");
      command.filter.statuses.push_back(text);
    } else if (name == "not-found") {
      command.filter.statuses.emplace_back("NotFound");
    } else if (name == "failed") {
      command.filter.failed = true;
    } else if (name == "registry") {
      if (text.empty()) return bad("a registry name or a server's host");
      command.filter.registry = text;
    } else if (name == "range") {
      const auto range = ReadRangeText(text);
      if (!range) return bad("an address, FIRST-LAST or ADDRESS/PREFIX");
      command.filter.within = *range;
    }
  }
  if (command.verb == Verb::kPrune && !command.filtered) {
    return Usage{"cache prune wants --older-than, --status, --not-found, --failed, --registry "
                 "or --range (cache clear drops every answer)"};
  }
  return command;
}

bool Write(std::string_view text) {
  // Without the flush, a short text could sit in the buffer and a full disk would go unnoticed
  // until after the exit status is chosen.
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) {
    return true;
  }
  // A reader that closed the pipe early, as head does, causes no message, but the caller still
  // sees false and returns kExitOutputError.
  if (errno != EPIPE) {
    std::fprintf(stderr, "ardelink: cannot write standard output: %s\n", std::strerror(errno));
  }
  return false;
}

std::string Tsv(std::string_view text) { return Visible(text, {.escape_backslash = true}); }

// One row per line, the key first; status and registry rows carry a name and a count. oldest and
// newest keep their rows with an empty value when there are no answers, because there is no time
// to print.
std::string StatsText(const CacheStats& stats, const std::string& path) {
  std::string text = "file\t" + Tsv(path) + "\n";
  text += "file_bytes\t" + std::to_string(stats.file_bytes) + "\n";
  text += "answers\t" + std::to_string(stats.answers) + "\n";
  text += "networks\t" + std::to_string(stats.networks) + "\n";
  text += "oldest\t" + (stats.answers == 0 ? std::string() : AnswerTime(stats.oldest)) + "\n";
  text += "newest\t" + (stats.answers == 0 ? std::string() : AnswerTime(stats.newest)) + "\n";
  for (const auto& [status, count] : stats.by_status) {
    text += "status\t" + Tsv(status) + "\t" + std::to_string(count) + "\n";
  }
  for (const auto& [server, count] : stats.by_registry) {
    text += "registry\t" + Tsv(server) + "\t" + std::to_string(count) + "\n";
  }
  return text;
}

// Ten columns, in the order ListLine writes them: the time, then its nine strings. A column added
// or moved here has to change there as well.
constexpr std::string_view kListHeader =
    "answered_at\tstatus\taddress\trange_start\trange_end\torganization_jp\torganization_en\t"
    "country_code\tcountry\twhois_server\n";

std::string ListLine(const CachedAnswer& a) {
  std::string line = AnswerTime(a.answered_at);
  for (const std::string* text : {&a.status, &a.address, &a.range_start, &a.range_end,
                                  &a.organization_jp, &a.organization_en, &a.country_code,
                                  &a.country, &a.whois_server}) {
    // The tab is written even when the field is empty, so later columns do not shift.
    line += '\t';
    AppendVisible(line, *text, {.escape_backslash = true});
  }
  return line + "\n";
}

int Run(const CacheCommand& command) {
  const std::string path = command.path ? *command.path : AnswerCache::DefaultPath();
  // Answered before the check for the file and without opening the cache, so it works whether or
  // not the file is there.
  if (command.verb == Verb::kPath) return Write(Visible(path) + "\n") ? kExitAllFound : kExitOutputError;
  // Looking at a cache that is not there makes none.
  std::error_code unknown;
  // symlink_status does not follow a link, so a dangling one counts as there and goes on to be
  // opened. Other failures, such as a directory that may not be searched, are not reported as
  // not_found and go the same way instead of passing for an empty cache.
  if (std::filesystem::symlink_status(path, unknown).type() == std::filesystem::file_type::not_found) {
    std::string text;
    switch (command.verb) {
      case Verb::kStats: text = StatsText(CacheStats{}, path); break;
      case Verb::kList: text = kListHeader; break;
      default: text = "dropped 0 answers: there is no cache file\n"; break;
    }
    return Write(text) ? kExitAllFound : kExitOutputError;
  }
  // Opening can itself change the file, even for stats or list: by the help's rule of ten times
  // the maximum age, the default 7d drops answers 70 days old.
  AnswerCache cache(path, command.max_age);
  switch (command.verb) {
    case Verb::kStats:
      return Write(StatsText(cache.Stats(), path)) ? kExitAllFound : kExitOutputError;
    case Verb::kList: {
      std::string text(kListHeader);
      // Nothing is written until the list is complete, so a CacheError on the way leaves standard
      // output empty rather than holding half a table.
      for (const CachedAnswer& answer : cache.List(command.filter)) text += ListLine(answer);
      return Write(text) ? kExitAllFound : kExitOutputError;
    }
    case Verb::kPrune:
    case Verb::kClear: {
      // The two sizes must be read on either side of the drop. Separate statements fix that order;
      // the operands of one long + could be evaluated in any order.
      const std::int64_t before = cache.Stats().file_bytes;
      const std::size_t dropped =
          command.verb == Verb::kPrune ? cache.Prune(command.filter) : cache.Clear();
      const std::int64_t after = cache.Stats().file_bytes;
      return Write("dropped " + std::to_string(dropped) + " answers; the file went from " +
                   std::to_string(before) + " to " + std::to_string(after) + " bytes\n")
                 ? kExitAllFound
                 : kExitOutputError;
    }
    // Not reached, since path returned above; the case lets a compiler name a verb this switch
    // lacks, which a default would hide.
    case Verb::kPath: break;
  }
  return kExitAllFound;
}

}  // namespace

int RunCacheCommand(int argc, const char* const* argv) {
  const auto parsed = Parse(argc, argv);
  if (const auto* usage = std::get_if<Usage>(&parsed)) {
    // Help that was asked for is a result: standard output and success, where a usage mistake goes
    // to standard error with kExitUsage.
    if (usage->message.empty()) return Write(kHelp) ? kExitAllFound : kExitOutputError;
    std::fprintf(stderr, "ardelink: %s\n", Visible(usage->message).c_str());
    return kExitUsage;
  }
  // Only CacheError is caught; another exception leaves this function. The usage is settled by
  // now, so kExitLookupError means the cache failed, not the command line.
  try {
    return Run(std::get<CacheCommand>(parsed));
  } catch (const CacheError& e) {
    std::fprintf(stderr, "ardelink: cache: %s\n", Visible(e.what()).c_str());
    return kExitLookupError;
  }
}

}  // namespace ardelink::tool
