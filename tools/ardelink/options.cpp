/*
 * Turns the command line into the run's options, a text to print before exiting, or a one-line
 * usage error. The options are declared to CLI11 first, since a scan of the raw arguments needs
 * their names; the scan then refuses option names given as values before CLI11 can take them.
 * After the parse, most values are still text: small readers check them and write them into the
 * settings, and options that exclude or need one another are compared. The first problem found
 * ends the work.
 */
#include "options.h"

#include <CLI/CLI.hpp>

#include "ardelink/exchange_limit.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace ardelink::tool {
namespace {

constexpr std::string_view kDescription =
    "Looks up which network range, organisation and country hold each IPv4\n"
    "ADDRESS by asking the WHOIS registries JPNIC, KRNIC, APNIC, ARIN, RIPE,\n"
    "LACNIC and RADB in turn, and AFRINIC after ARIN when ARIN names it. With\n"
    "no ADDRESS, reads one address a line from standard input.";

// The exit statuses are plain text here, and nothing ties them to the values the tool returns: a
// change to those needs one here too.
constexpr std::string_view kFooter =
    "Registry names for --server: jpnic, krnic, apnic, arin, afrinic, ripe, lacnic,\n"
    "radb.\n"
    "ardelink serve [OPTION]...: a web page and JSON API for lookups (serve --help).\n"
    "Answers are kept in $XDG_CACHE_HOME/ardelink/answers.sqlite (~/.cache/...\n"
    "without it) and answer later addresses inside a kept range without a query.\n"
    "A lookup that reached no registry at all is shown as Unreachable.\n"
    "Exit status, the first that applies: 64 usage error; 74 standard output\n"
    "could not be written; 69 some lookup was Unreachable; 2 some gave another\n"
    "status than OK or NotFound (Invalid Address, an error text); 1 some\n"
    "returned NotFound; 0 every lookup returned OK.";

// Adds the quotes and escapes nothing. An argument may hold control characters, so whoever prints
// the finished message has to make it visible, as Main does.
std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string RegistryNameList() {
  std::string list;
  for (std::size_t i = 0; i < kRegistryCount; ++i) {
    if (i > 0) list += ", ";
    // The cast relies on the registries being numbered from 0 to kRegistryCount - 1 without a gap.
    list += RegistryName(static_cast<Registry>(i));
  }
  return list;
}

// A whole decimal number in [low, high], digits only.
std::optional<unsigned> WholeNumber(std::string_view text, unsigned low, unsigned high) {
  // Nine digits make at most 999999999, which fits a 32-bit unsigned, so the conversion below
  // cannot overflow. Leading zeros count towards the nine.
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit and still reports success: "4x" gives
  // 4 with the end before the x. Only a number that uses up the whole text is taken.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// NAME=HOST[:PORT] into `settings`; an error message when it does not read.
std::optional<std::string> ApplyServerOverride(std::string_view text, Settings& settings) {
  // Built ahead because a missing "=", a bad port and an empty host all answer with it.
  const std::string malformed =
      "malformed --server " + Quoted(text) + ": want NAME=HOST[:PORT]";
  const auto equals = text.find('=');
  if (equals == std::string_view::npos) return malformed;
  const std::string_view name = text.substr(0, equals);
  const auto registry = RegistryFromName(name);
  if (!registry) {
    return "unknown registry name " + Quoted(name) + " in --server (one of " +
           RegistryNameList() + ")";
  }
  std::string_view host = text.substr(equals + 1);
  std::uint16_t port = 43;
  // The first colon ends the host, and all after it must be a port: "jpnic=localhost:4343" gives
  // localhost and 4343, while "jpnic=localhost:" is malformed. An IPv6 literal is refused, since
  // what follows its first colon holds another colon.
  if (const auto colon = host.find(':'); colon != std::string_view::npos) {
    const auto number = WholeNumber(host.substr(colon + 1), 1, 65535);
    if (!number) return malformed;
    port = static_cast<std::uint16_t>(*number);
    host = host.substr(0, colon);
  }
  if (host.empty()) return malformed;
  // Replaces host and port together, so when a name is given twice the later --server holds, and
  // one without a port goes back to 43.
  settings.server(*registry) = RegistryServer{std::string(host), port};
  return std::nullopt;
}

// Seconds as a decimal ("10", "0.5", "2.25") in [low_ms, high_ms]
// milliseconds, rounded to the millisecond (a half up). Integers only: the
// tool then needs no floating-point conversion, and with it no libm.
std::optional<unsigned> Milliseconds(std::string_view text, unsigned low_ms, unsigned high_ms) {
  const std::size_t dot = text.find('.');
  // Without a dot the position is npos, and substr then takes the whole text.
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  auto digits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // Six digits before the dot and three after it stay below 1000000000 ms, which fits even a
  // 32-bit long. An empty fraction passes here, because "10" has none; the next line refuses
  // "10.", where the dot is there and the digits are not.
  if (whole.empty() || whole.size() > 6 || !digits(whole) || !digits(fraction)) return std::nullopt;
  if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
  // The value is ms + a part of a millisecond given by the digits after the
  // third decimal.
  unsigned long ms = 0;
  for (const char c : whole) ms = ms * 10 + static_cast<unsigned>(c - '0');
  // Missing decimals count as zeros: "2.25" goes from 2 to 22, 225 and 2250 ms, and "0.5" ends at
  // 500.
  for (std::size_t i = 0; i < 3; ++i) {
    ms = ms * 10 + (i < fraction.size() ? static_cast<unsigned>(fraction[i] - '0') : 0);
  }
  const std::string_view below_ms = fraction.size() > 3 ? fraction.substr(3) : "";
  const bool part_of_ms = below_ms.find_first_not_of('0') != std::string_view::npos;
  // The range is tested on the exact value, before rounding. With bounds of 100 and 600000,
  // "0.0999" stops at 99 and is refused although it would round to 100, and "600.0001" is refused
  // for the part above 600000.
  if (ms < low_ms || ms > high_ms || (ms == high_ms && part_of_ms)) return std::nullopt;
  // The first digit below the millisecond decides: "1.0005" gives 1001 and "1.00049" gives 1000.
  // The test above leaves no remainder at high_ms, so the step up cannot pass it.
  if (!below_ms.empty() && below_ms.front() >= '5') ++ms;
  return static_cast<unsigned>(ms);
}

// A whole number and a unit: s, m, h or d ("90s", "12h", "7d"), at most
// kLongestMaxAge.
std::optional<std::chrono::seconds> Duration(std::string_view text) {
  if (text.size() < 2) return std::nullopt;
  std::int64_t unit = 0;
  switch (text.back()) {
    case 's': unit = 1; break;
    case 'm': unit = 60; break;
    case 'h': unit = 3600; break;
    case 'd': unit = 24 * 3600; break;
    default: return std::nullopt;
  }
  // The limit is divided by the unit first, so the product below cannot exceed kLongestMaxAge: a
  // limit of 30 days would allow up to 720 with "h". Zero is accepted, as in "0s".
  const auto count = WholeNumber(text.substr(0, text.size() - 1), 0,
                                 static_cast<unsigned>(kLongestMaxAge.count() / unit));
  if (!count) return std::nullopt;
  return std::chrono::seconds(*count * unit);
}

std::optional<OutputFormat> FormatFromName(std::string_view name) {
  if (name == "text") return OutputFormat::kText;
  if (name == "tsv") return OutputFormat::kTsv;
  if (name == "json") return OutputFormat::kJson;
  return std::nullopt;
}

// CLI11's own messages may run over several lines; ours are one line.
std::string OneLine(std::string_view text) {
  std::string line;
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      // A run of line breaks becomes one space, and breaks at the start become none: "a\r\n\r\nb"
      // gives "a b".
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The names of the options of `app`, as written on a command line, and
// which of them take a value.
struct OptionNames {
  std::vector<std::string> all;
  std::vector<std::string> taking_value;

  explicit OptionNames(const CLI::App& app) {
    // ADDRESS is positional and has neither a short nor a long name, so it adds nothing to the
    // lists.
    for (const CLI::Option* option : app.get_options()) {
      std::vector<std::string> names;
      for (const std::string& name : option->get_snames()) names.push_back("-" + name);
      for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
      for (const std::string& name : names) {
        all.push_back(name);
        // A flag expects no items, so its minimum is 0 and it stays out of this list.
        if (option->get_items_expected_min() > 0) taking_value.push_back(name);
      }
    }
  }

  bool TakesValue(std::string_view text) const { return IsOneOf(text, taking_value); }

  // An option name alone, a long one with "=VALUE", or a short one with its
  // value attached ("-j4").
  bool IsOption(std::string_view text) const {
    if (IsOneOf(text, all)) return true;
    if (text.starts_with("--")) {
      const auto equals = text.find('=');
      // Only a name that takes a value counts with "=": "--feed=x" is an option here, while
      // "--other=x" is plain text and may be a value.
      return equals != std::string_view::npos && TakesValue(text.substr(0, equals));
    }
    // The size test keeps a bare two-character text out, which the exact match above has already
    // judged.
    return text.size() > 2 && TakesValue(text.substr(0, 2));
  }

 private:
  static bool IsOneOf(std::string_view text, const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), text) != names.end();
  }
};

// `--feed --server jpnic=...` would take "--server" as the separator and the
// registry as an address, and ask the production registries: a value that
// is an option name, in its own argument, is refused. `--feed=--server`
// still means that text; `--feed=` with nothing after it is refused.
std::optional<std::string> OptionGivenAsValue(const CLI::App& app, int argc,
                                              const char* const* argv) {
  // Reads the names from the app itself, so an option added to the parser is covered here without
  // a second list.
  const OptionNames names(app);
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Everything after the separator is an address, whatever it looks like.
    if (argument == "--") break;
    // CLI11 reads "--cache=" as "--cache" and takes the next argument.
    if (argument.starts_with("--") && argument.ends_with("=") &&
        names.TakesValue(argument.substr(0, argument.size() - 1))) {
      return "option " + std::string(argument.substr(0, argument.size() - 1)) +
             " wants a value after '='";
    }
    // An option at the very end has no next argument to judge; its missing value is left for CLI11
    // to report.
    if (i + 1 >= argc) break;
    // The exact match also passes over "-j4" and "--feed=x": they carry their value with them, so
    // the next argument is not theirs.
    if (!names.TakesValue(argument)) continue;
    // Stepping past the value keeps it from being read as an option in the next round. This fits
    // options that take one value each, which --server and --input do only through
    // allow_extra_args(false).
    const std::string_view value = argv[++i];
    if (names.IsOption(value)) {
      std::string message = "option " + std::string(argument) + " wants a value, not the option " +
                            Quoted(value);
      // The hint is for long options, the ones that can be written with "=".
      if (argument.starts_with("--")) {
        message += " (write " + std::string(argument) + "=" + std::string(value) +
                   " if that is the value)";
      }
      return message;
    }
  }
  return std::nullopt;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {

  Options options;
  // Values are bound as text and read after the parse, so that a bad one gets a message of our own
  // with its range. The defaults for format and jobs go through the same checks as given values;
  // the empty texts mean that the settings keep theirs.
  std::string format_name = "text";
  std::string jobs_text = "1";
  std::string timeout_text;
  std::string attempts_text;
  std::vector<std::string> servers;
  bool no_cache = false;
  std::string cache_path;
  std::string max_age_text;
  std::string per_server_text;

  // The description and the footer are given only when the help is printed.
  CLI::App app{"", "ardelink"};
  // Unknown options are collected and reported by us, in one line.
  app.allow_extras();
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.set_version_flag("--version", std::string("ardelink ") + ARDELINK_VERSION_TEXT,
                       "Print the version and exit");

  LookupOptions& lookup = options.lookup;
  app.add_flag("-e,--english", lookup.english, "Organization gives the English name");
  app.add_flag("-a,--all-log", lookup.all_log,
               "Keep the transcript of every registry asked, with banners");
  app.add_flag("-t,--trace", lookup.trace,
               "Trace each lookup to WhoisTrace.txt in the current folder");
  app.add_flag("--append", lookup.append,
               "Append to WhoisTrace.txt instead of starting it anew");
  app.add_option("--feed", lookup.feed,
                 "Separator after every transcript entry (default a line feed)")
      ->type_name("TEXT");
  // The option is kept so that its count can tell --timeout "" from no --timeout at all; the text
  // is empty in both cases.
  const CLI::Option* timeout_option = app.add_option("--timeout", timeout_text,
                 "Limit of each wait (name, connection, answer), 0.1 to 600 (default 10)")
      ->type_name("SECONDS");
  const CLI::Option* attempts_option = app.add_option("--attempts", attempts_text,
                 "Connection attempts per registry, 1 to 10 (default 10)")
      ->type_name("N");
  app.add_flag("-l,--logs", options.logs, "Also print the transcript (WhoisLogs)");
  app.add_option("-f,--format", format_name, "Output format: text (default), tsv or json")
      ->type_name("FMT");
  app.add_option("-j,--jobs", jobs_text, "Up to N lookups at once (default 1)")
      ->type_name("N");
  app.add_option("--server", servers,
                 "Ask HOST (port PORT, default 43) for registry NAME; repeatable")
      ->type_name("NAME=HOST[:PORT]")
      ->allow_extra_args(false);
  const CLI::Option* cache_option = app.add_option("--cache", cache_path, "Keep answers in FILE instead of the default file")
      ->type_name("FILE");
  app.add_flag("--no-cache", no_cache, "Neither use nor keep answers: ask the registries");
  const CLI::Option* max_age_option = app.add_option("--max-age", max_age_text,
                 "Reuse kept answers younger than this, as 90s, 30m, 12h or 7d (default 7d)")
      ->type_name("DURATION");
  const CLI::Option* refresh_option = app.add_flag("--refresh", options.cache.refresh,
               "Ask the registries again and replace the kept answers");
  const CLI::Option* per_server_option = app.add_option("--per-server", per_server_text,
                 "At most N exchanges at once with any one registry, 1 to 64 (default 4)")
      ->type_name("N");
  app.add_flag("--extract", options.extract,
               "Look up every distinct address found in any text (a log), once each");
  // One FILE for each --input, as with --server: in "--input a b" the b becomes an ADDRESS, which
  // --extract then refuses.
  app.add_option("--input", options.inputs,
                 "Read the text for --extract from FILE instead of standard input; repeatable")
      ->type_name("FILE")
      ->allow_extra_args(false);
  app.add_option("ADDRESS", options.addresses, "IPv4 addresses in dotted form")
      ->type_name("");

  // Has to follow the declarations, whose names it reads, and precede the parse, which would
  // accept the option name as a value. Its error also wins over --help on the same command line.
  if (auto error = OptionGivenAsValue(app, argc, argv)) return UsageError{*error};
  try {
    // CLI11 reports help and version as exceptions derived from ParseError, so their handlers must
    // stand before the general one, or both would end as usage errors.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    app.description(std::string(kDescription));
    app.footer(std::string(kFooter));
    return EarlyExit{app.help()};
  } catch (const CLI::CallForVersion& e) {
    return EarlyExit{std::string(e.what()) + "\n"};
  } catch (const CLI::ParseError& e) {
    return UsageError{OneLine(e.what()) + " (see --help)"};
  }

  // allow_extras leaves here what no option or ADDRESS took. One "--" is passed over as the
  // separator; the first other leftover ends the parse with an error that names it.
  bool separator_seen = false;
  for (const std::string& extra : app.remaining()) {
    if (extra == "--" && !separator_seen) {
      separator_seen = true;
      continue;
    }
    // The test for empty comes first because front() on an empty string is undefined. An empty
    // leftover is reported as an unexpected argument.
    if (!extra.empty() && extra.front() == '-') {
      return UsageError{"unknown option " + Quoted(extra) + " (see --help)"};
    }
    return UsageError{"unexpected argument " + Quoted(extra) + " (see --help)"};
  }

  const auto format = FormatFromName(format_name);
  if (!format) {
    return UsageError{"bad --format value " + Quoted(format_name) + ": want text, tsv or json"};
  }
  options.format = *format;

  const auto jobs = WholeNumber(jobs_text, 1, kMaxJobs);
  if (!jobs) {
    return UsageError{"bad --jobs value " + Quoted(jobs_text) +
                      ": want a whole number from 1 to " + std::to_string(kMaxJobs)};
  }
  options.jobs = *jobs;

  // The count lets an empty value through to the reader, which refuses it, instead of treating it
  // as not given. Without the option the wait limit stays as Settings has it.
  if (!timeout_text.empty() || timeout_option->count() != 0) {
    const auto timeout = Milliseconds(timeout_text, kShortestTimeoutMs, kLongestTimeoutMs);
    if (!timeout) {
      return UsageError{"bad --timeout value " + Quoted(timeout_text) +
                        ": want a number of seconds from 0.1 to 600"};
    }
    lookup.settings.SetWaitLimit(std::chrono::milliseconds(*timeout));
  }
  if (!attempts_text.empty() || attempts_option->count() != 0) {
    const auto attempts = WholeNumber(attempts_text, 1, kMaxAttempts);
    if (!attempts) {
      return UsageError{"bad --attempts value " + Quoted(attempts_text) +
                        ": want a whole number from 1 to " + std::to_string(kMaxAttempts)};
    }
    lookup.settings.connection_attempts = static_cast<int>(*attempts);
  }

  // Applied in the order given, each on top of the last; the first that does not read ends the
  // parse.
  for (const std::string& server : servers) {
    if (auto error = ApplyServerOverride(server, lookup.settings)) return UsageError{*error};
  }

  if (per_server_option->count() != 0) {
    const auto per_server = WholeNumber(per_server_text, 1, kMaxPerServer);
    if (!per_server) {
      return UsageError{"bad --per-server value " + Quoted(per_server_text) +
                        ": want a whole number from 1 to " + std::to_string(kMaxPerServer)};
    }
    options.per_server = *per_server;
  }
  // One bound for every Who of the run, whatever thread it is on.
  lookup.settings.exchange_limiter = std::make_shared<ExchangeLimiter>(options.per_server);

  CacheOptions& cache = options.cache;
  if (max_age_option->count() != 0) {
    const auto max_age = Duration(max_age_text);
    if (!max_age) {
      return UsageError{"bad --max-age value " + Quoted(max_age_text) +
                        ": want a whole number and s, m, h or d, such as 12h or 7d"};
    }
    cache.max_age = *max_age;
  }
  if (cache_option->count() != 0) {
    // An empty name, as an unset shell variable gives, is refused rather than taken for the
    // default file.
    if (cache_path.empty()) return UsageError{"--cache wants a file name"};
    cache.path = cache_path;
  }
  if (no_cache) {
    // What counts is that the option was given, not its value: --max-age with the default age
    // still conflicts. A bad --max-age is reported before this, since it has been read by now.
    const std::pair<const CLI::Option*, const char*> excluded[] = {
        {cache_option, "--cache"}, {max_age_option, "--max-age"}, {refresh_option, "--refresh"}};
    for (const auto& [option, name] : excluded) {
      if (option->count() != 0) {
        return UsageError{std::string("--no-cache and ") + name + " cannot be used together"};
      }
    }
    cache.use = false;
  }

  if (!options.inputs.empty() && !options.extract) {
    return UsageError{"--input is for --extract: give --extract to read addresses from any text"};
  }
  if (options.extract && !options.addresses.empty()) {
    // The first address is quoted because a file name written without --input lands there.
    return UsageError{"--extract takes no ADDRESS (unexpected " + Quoted(options.addresses[0]) +
                      "): give the text with --input or on standard input"};
  }
  // Reached with names only when --extract is set. No names at all is no error: the text then
  // comes from standard input.
  for (const std::string& input : options.inputs) {
    if (input.empty()) return UsageError{"--input wants a file name"};
  }
  return options;
}

}  // namespace ardelink::tool
