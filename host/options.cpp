/*
 * Turns the arguments, a configuration file and ARDELINK_CACHE into one Options value, a text to
 * print before leaving, or a usage error, for both the lookup tool and the server. One table of
 * option rows drives the help, the check before parsing, getopt_long's own tables and the file's
 * keys. Parse checks the raw arguments, lets getopt_long collect the values, then adds the file's
 * settings and the environment's cache path where the command line left room. Most values stay
 * text until all sources are merged, so one conversion serves them all; the server's own rows are
 * converted at once. The counts in `given` and the prefixes in `origin` carry from stage to stage
 * which options were set and where.
 */
#include "options.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "config_file.h"

namespace ardelink::tool {
namespace {

// HelpText prints this as it stands and wraps nothing, so the line breaks here are the ones the
// user sees.
constexpr std::string_view kDescription =
    "Looks up which network range, organisation and country hold each IPv4 or\n"
    "IPv6 ADDRESS by asking the WHOIS registries JPNIC, KRNIC, APNIC, ARIN, RIPE,\n"
    "LACNIC and RADB in turn, and AFRINIC after ARIN when ARIN names it. With\n"
    "no ADDRESS, reads one address a line from standard input.";

constexpr std::string_view kFooter =
    "Registry names for --server: jpnic, krnic, apnic, arin, afrinic, ripe, lacnic,\n"
    "radb.\n"
    "ardelink serve [OPTION]...: a web page and JSON API for lookups (serve --help).\n"
    "ardelink cache stats|list|prune|clear|path: looks after the answer cache\n"
    "(cache --help).\n"
    "Answers are kept in $XDG_CACHE_HOME/ardelink/answers.sqlite (~/.cache/...\n"
    "without it) and answer later addresses inside a kept range without a query.\n"
    "Settings come from $XDG_CONFIG_HOME/ardelink/config.toml (~/.config/...\n"
    "without it), or the file ARDELINK_CONFIG names; options win over them.\n"
    "ARDELINK_CACHE names the cache file when --cache does not.\n"
    "A lookup that reached no registry at all is shown as Unreachable; one that a\n"
    "registry refused (a rate limit, access denied) and no later one answered, as\n"
    "Refused.\n"
    "Special-purpose addresses (private, loopback, documentation, multicast, ...)\n"
    "are answered with their block as Special-Purpose and never sent, unless\n"
    "--ask-special.\n"
    "Exit status, the first that applies: 64 usage error; 74 standard output\n"
    "could not be written; 69 some lookup was Unreachable or Refused; 2 some gave\n"
    "another status than OK or NotFound (Invalid Address, an error text); 1 some\n"
    "returned NotFound; 0 every lookup returned OK or Special-Purpose.";

// The options, in the order of the help. The C library's getopt_long
// parses them: it costs nothing before it is called, where a run of one
// lookup is short enough for an option library's set-up to show.
// The server's own rows come last; the tool knows nothing of them.
enum class Id {
  // A new enumerator needs its row at the same position in kOptions. `given` and `origin` in Parse
  // are indexed by the same number, and getopt_long's codes for long options are built from it.
  kHelp, kVersion, kEnglish, kAllLog, kTrace, kAppend, kFeed, kTimeout, kAttempts, kLogs,
  kFormat, kJobs, kServer, kCache, kNoCache, kMaxAge, kRefresh, kPerServer, kExtract, kInput,
  kAskSpecial,
  kRoute,
  kRefusalPause, kListen, kConnections, kQueue, kRequestTimeout, kHeaderTimeout, kAllowHost,
  kConfig, kNoConfig, kLang,
  kAsn,
  kTransport, kRdapBootstrap, kRdapCaFile,
};

// Which program reads the command line.
enum class Program { kTool, kServer };

struct OptionSpec {
  Id id;
  char short_name;        // 0: none
  std::string_view name;  // the long name, without "--"
  std::string_view value;  // the value's name in the help; empty: a flag
  // Looked at only for options that take a value: a second `--jobs 3` is an error, while a flag
  // such as `-l -l` may be repeated whatever this says. It also adds "..." to the help row.
  bool repeatable;
  std::string_view help;
  // The tool neither accepts nor lists such a row, but the server accepts the tool's rows besides
  // its own.
  bool server_only = false;
};

// The array takes its size from the rows, so kOptionCount and the arrays sized by it follow when a
// row is added.
constexpr std::array kOptions{
    OptionSpec{Id::kHelp, 'h', "help", "", false, "Print this help and exit"},
    OptionSpec{Id::kVersion, 0, "version", "", false, "Print the version and exit"},
    OptionSpec{Id::kEnglish, 'e', "english", "", false, "Organization gives the English name"},
    OptionSpec{Id::kAllLog, 'a', "all-log", "", false,
               "Keep the transcript of every registry asked, with banners"},
    OptionSpec{Id::kTrace, 't', "trace", "", false,
               "Trace each lookup to WhoisTrace.txt in the current folder"},
    OptionSpec{Id::kAppend, 0, "append", "", false,
               "Append to WhoisTrace.txt instead of starting it anew"},
    OptionSpec{Id::kFeed, 0, "feed", "TEXT", false,
               "Separator after every transcript entry (default a line feed)"},
    OptionSpec{Id::kTimeout, 0, "timeout", "SECONDS", false,
               "Limit of each wait (name, connection, answer), 0.1 to 600 (default 10)"},
    OptionSpec{Id::kAttempts, 0, "attempts", "N", false,
               "Connection attempts per registry, 1 to 10 (default 10)"},
    OptionSpec{Id::kLogs, 'l', "logs", "", false, "Also print the transcript (WhoisLogs)"},
    OptionSpec{Id::kFormat, 'f', "format", "FMT", false,
               "Output format: text (default), tsv, json or csv"},
    OptionSpec{Id::kJobs, 'j', "jobs", "N", false, "Up to N lookups at once (default 1)"},
    OptionSpec{Id::kServer, 0, "server", "NAME=HOST[:PORT]", true,
               "Ask HOST (port PORT, default 43) for registry NAME; repeatable"},
    OptionSpec{Id::kCache, 0, "cache", "FILE", false,
               "Keep answers in FILE instead of the default file"},
    OptionSpec{Id::kNoCache, 0, "no-cache", "", false,
               "Neither use nor keep answers: ask the registries"},
    OptionSpec{Id::kMaxAge, 0, "max-age", "DURATION", false,
               "Reuse kept answers younger than this, as 90s, 30m, 12h or 7d (default 7d)"},
    OptionSpec{Id::kRefresh, 0, "refresh", "", false,
               "Ask the registries again and replace the kept answers"},
    OptionSpec{Id::kPerServer, 0, "per-server", "N", false,
               "At most N exchanges at once with any one registry, 1 to 64 (default 4)"},
    OptionSpec{Id::kExtract, 0, "extract", "", false,
               "Look up every distinct address found in any text (a log), once each"},
    OptionSpec{Id::kInput, 0, "input", "FILE", true,
               "Read the text for --extract from FILE instead of standard input; repeatable"},
    OptionSpec{Id::kAskSpecial, 0, "ask-special", "", false,
               "Send special-purpose addresses (private, loopback, ...) to the registries too"},
    OptionSpec{Id::kRoute, 0, "route", "", false,
               "Ask first the registry that holds the address's block, then the chain"},
    OptionSpec{Id::kRefusalPause, 0, "refusal-pause", "DURATION", false,
               "Ask a registry that refused no more for this long, as 90s or 10m (default 10m)"},
    // The server's; a later one wins over an earlier one, as in a script
    // that adds to a default command line.
    OptionSpec{Id::kListen, 0, "listen", "HOST:PORT", true, "Address to listen on", true},
    OptionSpec{Id::kConnections, 0, "connections", "N", true, "Connections served at once",
               true},
    OptionSpec{Id::kQueue, 0, "queue", "N", true, "Lookups waiting for a worker", true},
    OptionSpec{Id::kRequestTimeout, 0, "request-timeout", "S", true,
               "Seconds to read one request", true},
    OptionSpec{Id::kHeaderTimeout, 0, "header-timeout", "S", true,
               "Seconds to read a request's line and headers", true},
    OptionSpec{Id::kAllowHost, 0, "allow-host", "NAME", true,
               "Answer requests for the Host NAME too; repeatable", true},
    OptionSpec{Id::kConfig, 0, "config", "FILE", false,
               "Read the settings from FILE instead of the default configuration file"},
    OptionSpec{Id::kNoConfig, 0, "no-config", "", false, "Read no configuration file"},
    OptionSpec{Id::kLang, 0, "lang", "LANG", false,
               "Language of the output: ja (default) or en (implies --english)"},
    OptionSpec{Id::kAsn, 0, "asn", "", false,
               "Bare numbers are AS numbers; --extract finds AS2497 words too"},
    OptionSpec{Id::kTransport, 0, "transport", "WAY", false,
               "Ask over whois (port 43, default), rdap (HTTPS), or auto: RDAP where port 43 fails"},
    OptionSpec{Id::kRdapBootstrap, 0, "rdap-bootstrap", "FILE", false,
               "Find the RDAP services in FILE (IANA's format) instead of the built-in copies"},
    OptionSpec{Id::kRdapCaFile, 0, "rdap-ca-file", "FILE", false,
               "Trust the PEM certificates in FILE for RDAP besides the system's"},
};

// The keys of the configuration file: options by their long names, and the
// servers as a section of registry names. The file sets what the command
// line leaves alone.
constexpr std::array kConfigKeys{Id::kEnglish, Id::kTimeout,  Id::kAttempts, Id::kFormat,
                                 Id::kJobs,    Id::kCache,    Id::kNoCache,  Id::kMaxAge,
                                 Id::kPerServer, Id::kLang,     Id::kRoute,    Id::kAskSpecial,
                                 Id::kRefusalPause, Id::kAsn, Id::kTransport,
                                 Id::kRdapBootstrap, Id::kRdapCaFile};
// A server in the file arrives under a key such as "servers.arin"; Parse cuts off this name and
// the dot to get the registry name.
constexpr std::string_view kServersSection = "servers";

constexpr std::size_t kOptionCount = kOptions.size();

// The table is in the order of `Id`, so an Id is its row's index.
constexpr bool InIdOrder() {
  // Runs at compile time through the static_assert below. If the rows of help and version changed
  // places, row 0 would hold the Id with value 1 and the build would stop.
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    if (static_cast<std::size_t>(kOptions[i].id) != i) return false;
  }
  return true;
}
static_assert(InIdOrder());

// getopt_long gives a long option as this plus its row.
constexpr int kLongOptionCode = 256;

// The index is not checked at run time; it relies on the table order asserted above.
const OptionSpec& Spec(Id id) { return kOptions[static_cast<std::size_t>(id)]; }

std::string LongName(const OptionSpec& spec) { return "--" + std::string(spec.name); }

// For the tool a server row does not exist at all, so `--listen` given to it is reported as an
// unknown option.
bool Takes(Program program, const OptionSpec& spec) {
  return program == Program::kServer || !spec.server_only;
}

// Matches the whole name, letter case included, and gives nullptr for a name that is unknown or
// not open to this program. The pointer is into the constant table, so it stays valid for the
// whole run.
const OptionSpec* ByLongName(Program program, std::string_view name) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.name == name && Takes(program, spec)) return &spec;
  }
  return nullptr;
}

const OptionSpec* ByShortName(Program program, char name) {
  for (const OptionSpec& spec : kOptions) {
    // Rows without a short name hold 0 there, so the first test keeps a NUL character from
    // matching one of them.
    if (spec.short_name != 0 && spec.short_name == name && Takes(program, spec)) return &spec;
  }
  return nullptr;
}

// "--name" or "--name=VALUE": the option named, if any, and where the '='
// stands.
struct LongOption {
  // Null when no option of this program has the name; callers must test it before use.
  const OptionSpec* spec;
  // Counted from the start of the argument, dashes included; npos when there is no '='.
  std::size_t equals;
};

// The argument must start with "--". In "--jobs=4" the '=' is at 6, so the name is the 4
// characters from position 2. Without '=' the length is npos and substr takes the rest. "--=4"
// gives an empty name, which matches no row.
LongOption ReadLongOption(Program program, std::string_view argument) {
  const std::size_t equals = argument.find('=');
  const std::string_view name =
      argument.substr(2, equals == std::string_view::npos ? equals : equals - 2);
  return {ByLongName(program, name), equals};
}

// One row of the help: names and value, then the text from the column;
// names too long for it put the text on a line of its own.
void AddHelpRow(std::string& help, std::string names, std::string_view text) {
  constexpr std::size_t kTextColumn = 30;
  names.insert(0, "  ");
  // The two spaces of indent count here. "--timeout SECONDS" makes 19 characters and is padded to
  // 30; "--server NAME=HOST[:PORT] ..." makes 31, so its text starts on the next line. With 29
  // there is still one space between names and text.
  if (names.size() >= kTextColumn) {
    names += '\n';
    names.append(kTextColumn, ' ');
  } else {
    names.resize(kTextColumn, ' ');
  }
  help += names;
  help += text;
  help += '\n';
}

// Builds the tool's help from the table, so a new row shows up without a change here. Parse does
// not use it for the server, whose help is handed in by the caller.
std::string HelpText() {
  std::string help(kDescription);
  help += "\nUsage: ardelink [OPTIONS] [ADDRESS...]\n\nPositionals:\n";
  AddHelpRow(help, "ADDRESS ...", "IPv4 addresses in dotted form, IPv6 in any form");
  help += "\nOptions:\n";
  for (const OptionSpec& spec : kOptions) {
    if (spec.server_only) continue;
    std::string names;
    // With the long name and the value's name added below, the row of --jobs reads "-j,--jobs N".
    if (spec.short_name != 0) names = std::string{'-', spec.short_name, ','};
    names += LongName(spec);
    if (!spec.value.empty()) names += " " + std::string(spec.value);
    if (spec.repeatable) names += " ...";
    AddHelpRow(help, std::move(names), spec.help);
  }
  help += "\n";
  help += kFooter;
  help += "\n";
  return help;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Lists the names for the error about an unknown registry. It counts through the enum, so the
// Registry values must run from 0 to kRegistryCount - 1 without gaps.
std::string RegistryNameList() {
  std::string list;
  for (std::size_t i = 0; i < kRegistryCount; ++i) {
    if (i > 0) list += ", ";
    list += RegistryName(static_cast<Registry>(i));
  }
  return list;
}

// A whole decimal number in [low, high], digits only.
std::optional<unsigned> WholeNumber(std::string_view text, unsigned low, unsigned high) {
  // Nine digits are at most 999999999, which fits a 32-bit unsigned, so the conversion cannot
  // overflow. Leading zeros count towards the nine: "007" reads as 7, but ten zeros are refused.
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so comparing `end` is what refuses
  // "4x". A sign is refused too, as from_chars takes no '+' and takes '-' only for signed types.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// NAME=HOST[:PORT] into `settings`; an error message when it does not read.
std::optional<std::string> ApplyServerOverride(std::string_view text, Settings& settings) {
  // Built before the text is read because three of the checks below return it.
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
  // The first colon ends the host, so "arin=localhost:4343" gives localhost and 4343. An IPv6
  // literal such as "::1" is refused as malformed, because the port text is then ":1". Without a
  // colon the port stays 43.
  if (const auto colon = host.find(':'); colon != std::string_view::npos) {
    const auto number = WholeNumber(host.substr(colon + 1), 1, 65535);
    if (!number) return malformed;
    port = static_cast<std::uint16_t>(*number);
    host = host.substr(0, colon);
  }
  if (host.empty()) return malformed;
  // Written only after every part has been checked, so a bad override leaves the settings as they
  // were. A later override of the same registry replaces host and port together, which Parse uses
  // to let the command line win over the file.
  settings.server(*registry) = RegistryServer{std::string(host), port};
  return std::nullopt;
}

// Seconds as a decimal ("10", "0.5", "2.25") in [low_ms, high_ms]
// milliseconds, rounded to the millisecond (a half up). Integers only: the
// tool then needs no floating-point conversion, and with it no libm.
std::optional<unsigned> Milliseconds(std::string_view text, unsigned low_ms, unsigned high_ms) {
  const std::size_t dot = text.find('.');
  // Without a dot, `dot` is npos and this is the whole text.
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  auto digits = [](std::string_view part) {
    // An empty part passes this test, which is why an empty whole part (".5") and an empty
    // fraction after a dot ("5.") are refused separately below.
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // Six digits before the dot keep the result below 1,000,000,000 ms, which fits even a 32-bit
  // unsigned long. The fraction may have any length, since only three of its digits are added to
  // the number.
  if (whole.empty() || whole.size() > 6 || !digits(whole) || !digits(fraction)) return std::nullopt;
  if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
  // The value is ms + a part of a millisecond given by the digits after the
  // third decimal.
  unsigned long ms = 0;
  for (const char c : whole) ms = ms * 10 + static_cast<unsigned>(c - '0');
  // Appends exactly three decimals, with zeros for missing ones. "2.25" starts as 2 and becomes
  // 22, 225 and then 2250 ms.
  for (std::size_t i = 0; i < 3; ++i) {
    ms = ms * 10 + (i < fraction.size() ? static_cast<unsigned>(fraction[i] - '0') : 0);
  }
  const std::string_view below_ms = fraction.size() > 3 ? fraction.substr(3) : "";
  const bool part_of_ms = below_ms.find_first_not_of('0') != std::string_view::npos;
  // The range is checked before rounding, on the exact value. With limits of 100 and 600000,
  // "0.0999" is refused though it would round to 100, and "600.0001" is refused though it would
  // round to 600000, while "600.0000" passes.
  if (ms < low_ms || ms > high_ms || (ms == high_ms && part_of_ms)) return std::nullopt;
  // The fourth decimal alone decides: "1.2345" gives 1234 and then 1235, "1.2344" stays 1234. This
  // cannot pass high_ms, as a value at the limit with a remainder was refused above.
  if (!below_ms.empty() && below_ms.front() >= '5') ++ms;
  return static_cast<unsigned>(ms);
}

// A whole number and a unit: s, m, h or d ("90s", "12h", "7d"), at most
// kLongestMaxAge.
std::optional<std::chrono::seconds> Duration(std::string_view text) {
  // The shortest text that reads is one digit and its unit.
  if (text.size() < 2) return std::nullopt;
  std::int64_t unit = 0;
  switch (text.back()) {
    case 's': unit = 1; break;
    case 'm': unit = 60; break;
    case 'h': unit = 3600; break;
    case 'd': unit = 24 * 3600; break;
    default: return std::nullopt;
  }
  // The limit is divided by the unit first, so the product below cannot exceed kLongestMaxAge.
  // "90m" is read as 90 with unit 60 and gives 5400 seconds. Zero passes, so "0s" is a valid
  // duration.
  const auto count = WholeNumber(text.substr(0, text.size() - 1), 0,
                                 static_cast<unsigned>(kLongestMaxAge.count() / unit));
  if (!count) return std::nullopt;
  return std::chrono::seconds(*count * unit);
}

// HOST:PORT, the host perhaps in brackets ("[::1]:8043"), the port 0 to
// 65535.
bool ReadListen(std::string_view text, ServerOptions& server) {
  // The last colon separates the port, so the colons inside "[::1]:8043" stay with the host. A
  // colon at position 0 means that there is no host, and ":8043" is refused.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string host(text.substr(0, colon));
  // Takes the brackets off, so "[::1]" is stored as "::1". A pair with nothing between it is left
  // as it is.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string_view port = text.substr(colon + 1);
  // A signed type, so "-1" is read as a number and then refused by the range test below.
  int value = -1;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || error != std::errc{} || end != port.data() + port.size() || value < 0 ||
      value > 65535) {
    return false;
  }
  // Host and port are stored together once both are good, so a refused value leaves the earlier
  // listen address whole.
  server.host = std::move(host);
  server.port = value;
  return true;
}

// A Host header's name, perhaps with a port: "ardelink.example",
// "ardelink.example:8443", "[::1]:8043".
bool IsHostName(std::string_view text) {
  if (text.empty() || text.size() > 255) return false;
  // The characters are taken as unsigned because std::isalnum is undefined for negative values,
  // which bytes above 127 can have as plain char. Only the characters are checked, not how they
  // are arranged.
  for (const unsigned char c : text) {
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '_' && c != ':' && c != '[' &&
        c != ']') {
      return false;
    }
  }
  return true;
}

// The server's own rows, once the table is read.
std::optional<std::string> ApplyServerOption(Id id, const std::string& value, ServerOptions& server) {
  // Each case sets this, and a false one ends in the shared message at the bottom. The cases with
  // a number store it only if it is in range, so a refused value does not touch the server's
  // options.
  bool good = false;
  switch (id) {
    case Id::kListen: good = ReadListen(value, server); break;
    case Id::kConnections: {
      const auto count = WholeNumber(value, 1, kMaxConnections);
      if (count) server.connections = *count;
      good = count.has_value();
      break;
    }
    case Id::kQueue: {
      const auto count = WholeNumber(value, 1, kMaxQueue);
      if (count) server.queue = *count;
      good = count.has_value();
      break;
    }
    case Id::kRequestTimeout: {
      const auto seconds = WholeNumber(value, 1, kLongestRequestTimeoutSeconds);
      if (seconds) server.request_timeout = std::chrono::seconds(*seconds);
      good = seconds.has_value();
      break;
    }
    case Id::kHeaderTimeout: {
      const auto seconds = WholeNumber(value, 1, kLongestRequestTimeoutSeconds);
      if (seconds) server.header_timeout = std::chrono::seconds(*seconds);
      good = seconds.has_value();
      break;
    }
    case Id::kAllowHost:
      good = IsHostName(value);
      // Names add up over several --allow-host options, while for the other rows here the last
      // value replaces the earlier ones.
      if (good) server.allowed_hosts.push_back(value);
      break;
    // An Id that is not one of the server's rows is no error and changes nothing.
    default: return std::nullopt;
  }
  if (good) return std::nullopt;
  return "bad " + LongName(Spec(id)) + " value " + Quoted(value);
}

std::optional<OutputFormat> FormatFromName(std::string_view name) {
  // The names are in the order of the enum.
  for (std::size_t i = 0; i < std::size(kFormatNames); ++i) {
    // The comparison is exact, so "JSON" is not taken for "json".
    if (kFormatNames[i] == name) return static_cast<OutputFormat>(i);
  }
  return std::nullopt;
}

// What a look over the arguments finds before they are parsed.
struct ArgumentCheck {
  std::optional<Id> early;  // --help or --version, whichever comes first
  // The first problem met on the command line; later ones are dropped by `note`.
  std::optional<std::string> error;
};

// The checks getopt_long does not make, in one pass over the arguments up
// to "--": a long name must be given whole (getopt_long would take
// "--no-c" for --no-cache); a flag takes no "=VALUE"; "--opt=" with nothing
// after it is refused; and a value in its own argument that is itself an
// option is refused: `--feed --server jpnic=...` would take "--server" as
// the separator and the registry as an address, and ask the production
// registries. `--feed=--server` still means that text. --help and
// --version win over every problem, as they say nothing of the rest.
ArgumentCheck CheckArguments(Program program, int argc, const char* const* argv) {
  // Changes nothing in argv and only reports. Parse acts on `early` before `error`, so the pass
  // goes on after a problem in case --help or --version still follows.
  ArgumentCheck check;
  // Whether an argument names an option as it stands: the name, a long one
  // with "=VALUE", or a short one with its value attached ("-j4").
  const auto is_option = [program](std::string_view text) {
    if (text.starts_with("--")) {
      const auto [spec, equals] = ReadLongOption(program, text);
      // "--jobs=4" counts as an option, but "--logs=4" does not, because a flag cannot carry a
      // value and the text is then no option as it stands.
      return spec != nullptr && (equals == std::string_view::npos || !spec->value.empty());
    }
    // A lone "-" and a text without a dash are plain values.
    if (text.size() < 2 || text[0] != '-') return false;
    const OptionSpec* spec = ByShortName(program, text[1]);
    return spec != nullptr && (text.size() == 2 || !spec->value.empty());
  };
  auto note = [&](std::string message) {
    if (!check.error) check.error = std::move(message);
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // What follows is addresses even if it starts with a dash, so it must not be checked as
    // options.
    if (argument == "--") break;
    const OptionSpec* takes_value = nullptr;
    if (argument.starts_with("--")) {
      const auto [spec, equals] = ReadLongOption(program, argument);
      if (spec == nullptr) {
        // Cutting at the '=' names the option without its value; without '=' the whole argument is
        // quoted.
        note("unknown option " + Quoted(argument.substr(0, equals)) + " (see --help)");
        continue;
      }
      // Decided before the '=' is looked at, so "--help=x" still asks for the help.
      if (spec->id == Id::kHelp || spec->id == Id::kVersion) {
        if (!check.early) check.early = spec->id;
        continue;
      }
      if (equals != std::string_view::npos) {
        if (spec->value.empty()) {
          note("option " + LongName(*spec) + " takes no value (see --help)");
        } else if (equals + 1 == argument.size()) {
          note("option " + LongName(*spec) + " wants a value after '='");
        }
        // With '=' the value is part of this argument, so the next one must be read as an argument
        // of its own.
        continue;
      }
      if (!spec->value.empty()) takes_value = spec;
    } else if (argument.size() > 1 && argument[0] == '-') {
      // A cluster of short flags, perhaps ending in one that takes a value.
      for (std::size_t at = 1; at < argument.size(); ++at) {
        // In "-lj4" the flag l is passed over, then j takes the attached "4" and the loop ends,
        // since the rest is a value and not letters. In "-lj" the j stands last, so its value is
        // the next argument.
        const OptionSpec* spec = ByShortName(program, argument[at]);
        if (spec == nullptr) {
          std::string message = "unknown option " + Quoted(std::string{'-', argument[at]});
          if (argument.size() > 2) message += " in " + Quoted(argument);
          note(message + " (see --help)");
          // Whether the letters after an unknown one are options or its value cannot be told, so
          // the rest of the cluster is left alone.
          break;
        }
        if (spec->id == Id::kHelp && !check.early) check.early = Id::kHelp;
        if (!spec->value.empty()) {
          if (at + 1 == argument.size()) takes_value = spec;
          break;
        }
      }
    }
    // A value missing at the very end is not reported here: getopt_long finds it and returns ':',
    // which Parse turns into a message.
    if (takes_value == nullptr || i + 1 >= argc) continue;
    // Stepping over the value keeps it from being read as an argument in the next round. After
    // `--feed` a "--" is thus the separator text and does not end the options, just as getopt_long
    // sees it.
    const std::string_view value = argv[++i];
    if (is_option(value)) {
      std::string message = "option " + std::string(argument) +
                            " wants a value, not the option " + Quoted(value);
      // The hint fits only the long form, as a short option has no "=VALUE" spelling.
      if (argument.starts_with("--")) {
        message += " (write " + std::string(argument) + "=" + std::string(value) +
                   " if that is the value)";
      }
      note(std::move(message));
    }
  }
  return check;
}

// `server_help` is the server's --help; the tool's comes from the table.
CommandLine Parse(Program program, int argc, const char* const* argv,
                  std::string_view server_help) {
  // This must come before getopt_long, which accepts shortened names. Once the check has passed,
  // the long names that getopt_long meets are known to be whole.
  const ArgumentCheck check = CheckArguments(program, argc, argv);
  if (check.early == Id::kHelp) {
    return EarlyExit{program == Program::kTool ? HelpText() : std::string(server_help)};
  }
  if (check.early == Id::kVersion) {
    return EarlyExit{std::string("ardelink ") + ARDELINK_VERSION_TEXT + "\n"};
  }
  if (check.error) return UsageError{*check.error};

  Options options;
  // The defaults of format and jobs are text as well, so they go through the same conversion as a
  // given value. The texts below start empty and are read only if `given` says the option was set,
  // because an empty text can also be a value the user gave.
  std::string format_name = "text";
  std::string jobs_text = program == Program::kServer ? std::to_string(kDefaultServerJobs) : "1";
  std::string timeout_text;
  std::string attempts_text;
  std::vector<std::string> servers;
  bool no_cache = false;
  std::string cache_path;
  std::string max_age_text;
  std::string per_server_text;
  std::string refusal_pause_text;
  std::string transport_text;
  // Counts for each row how often it was set. First the command line is counted, then the file's
  // settings and ARDELINK_CACHE are added.
  std::array<unsigned, kOptionCount> given{};

  // One entry more than there are rows: getopt_long needs an all-zero entry to end its list, and
  // the braces provide it.
  std::array<option, kOptionCount + 1> long_options{};
  std::string short_options = ":";  // a missing value is reported as ':'
  std::size_t taken = 0;
  // The rows open to this program are packed without gaps, as a zero entry in between would end
  // the list early. The code still holds the row number `i`, so it leads back to kOptions even
  // where rows were left out.
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    const OptionSpec& spec = kOptions[i];
    if (!Takes(program, spec)) continue;
    // The names are literals, so each ends with a NUL as getopt_long wants.
    long_options[taken++] =
        option{spec.name.data(), spec.value.empty() ? no_argument : required_argument, nullptr,
               kLongOptionCode + static_cast<int>(i)};
    if (spec.short_name != 0) {
      short_options += spec.short_name;
      // A colon after the letter tells getopt_long that it takes a value. The table as it stands
      // gives ":heatlf:j:".
      if (!spec.value.empty()) short_options += ':';
    }
  }
  // getopt_long moves the addresses behind the options; the caller's
  // array stays as it was.
  std::vector<char*> arguments;
  arguments.reserve(static_cast<std::size_t>(argc) + 1);
  // The cast gives getopt_long the type it asks for; it reorders the pointers in this vector and
  // does not write to the strings.
  for (int i = 0; i < argc; ++i) arguments.push_back(const_cast<char*>(argv[i]));
  // Ends the list the way argv itself ends, with a null pointer after the last argument.
  arguments.push_back(nullptr);

  // The row of what getopt_long gives, or of the letter it names.
  const auto spec_of = [program](int option_code) {
    // Codes from 256 up lie beyond the values of a char, so a long option's code cannot be
    // confused with a short option's letter.
    return option_code >= kLongOptionCode
               ? &kOptions[static_cast<std::size_t>(option_code - kLongOptionCode)]
               : ByShortName(program, static_cast<char>(option_code));
  };
  LookupOptions& lookup = options.lookup;
  // Where each value came from: the command line (empty) or a line of the
  // configuration file, which a message about it names.
  std::array<std::string, kOptionCount> origin{};
  std::string lang_text;
  std::string config_path;
  // One option's value into the options, or the problem with it.
  const auto take = [&](const OptionSpec* spec,
                        const std::string& value) -> std::optional<std::string> {
    // Both the command line and the configuration file pass their values through here. Most cases
    // only keep the text, so a value the file sets is converted and checked by the same code as a
    // typed one.
    switch (spec->id) {
      case Id::kHelp:
      // CheckArguments has found both already and Parse has returned, so nothing is left to do for
      // them.
      case Id::kVersion: break;
      case Id::kEnglish: lookup.english = true; break;
      case Id::kAllLog: lookup.all_log = true; break;
      case Id::kTrace: lookup.trace = true; break;
      case Id::kAppend: lookup.append = true; break;
      case Id::kFeed: lookup.feed = value; break;
      case Id::kTimeout: timeout_text = value; break;
      case Id::kAttempts: attempts_text = value; break;
      case Id::kLogs: options.logs = true; break;
      case Id::kFormat: format_name = value; break;
      case Id::kJobs: jobs_text = value; break;
      case Id::kServer: servers.push_back(value); break;
      case Id::kCache: cache_path = value; break;
      case Id::kNoCache: no_cache = true; break;
      case Id::kMaxAge: max_age_text = value; break;
      case Id::kRefresh: options.cache.refresh = true; break;
      case Id::kPerServer: per_server_text = value; break;
      case Id::kExtract: options.extract = true; break;
      case Id::kInput: options.inputs.push_back(value); break;
      case Id::kAskSpecial: lookup.settings.ask_special = true; break;
      case Id::kRoute: lookup.settings.route = true; break;
      case Id::kRefusalPause: refusal_pause_text = value; break;
      case Id::kListen:
      case Id::kConnections:
      case Id::kQueue:
      case Id::kRequestTimeout:
      case Id::kHeaderTimeout:
      case Id::kAllowHost:
        // These rows are converted on the spot, so their errors carry no `origin`. None is needed,
        // as kConfigKeys holds none of them and they come from the command line alone.
        if (auto error = ApplyServerOption(spec->id, value, options.server)) {
          return error;
        }
        break;
      case Id::kConfig: config_path = value; break;
      // Nothing to keep: the count in `given` is enough for the choice of the file below.
      case Id::kNoConfig: break;
      case Id::kLang: lang_text = value; break;
      case Id::kAsn: options.asn = true; break;
      case Id::kTransport: transport_text = value; break;
      case Id::kRdapBootstrap: lookup.settings.rdap_bootstrap_file = value; break;
      case Id::kRdapCaFile: lookup.settings.rdap_ca_file = value; break;
    }
    return std::nullopt;
  };
  // Stops getopt_long from printing its own messages; problems go back to the caller as a
  // UsageError. Like optind and optarg, this is a global of the C library, so two parses must not
  // run at the same time.
  opterr = 0;
  optind = 0;  // starts the scan afresh, for a second parse in one process
  for (;;) {
    const int code = getopt_long(argc, arguments.data(), short_options.c_str(), long_options.data(),
                                 nullptr);
    // The options are finished, and `optind` now points at the first address.
    if (code == -1) break;
    if (code == '?' || code == ':') {
      // For a missing value `optopt` holds what the option would have returned, a letter or a code
      // from 256 up, so spec_of can find the row for either.
      const OptionSpec* named = spec_of(optopt);
      if (code == ':' && named != nullptr) {
        return UsageError{"option " + LongName(*named) + " wants a value: " +
                          std::string(named->value) + " (see --help)"};
      }
      return UsageError{"unknown option " + Quoted(std::string{'-', static_cast<char>(optopt)}) +
                        " (see --help)"};
    }
    const OptionSpec* spec = spec_of(code);
    if (spec == nullptr) continue;
    const std::size_t index = static_cast<std::size_t>(spec->id);
    // The count goes up for every option, since later stages ask whether it is zero. Only a second
    // value for an option that is not repeatable is an error: `--jobs 2 --jobs 3` stops here,
    // `--server` twice does not.
    if (++given[index] > 1 && !spec->repeatable && !spec->value.empty()) {
      return UsageError{"option " + LongName(*spec) + " is given more than once (see --help)"};
    }
    // A flag has no `optarg` and passes on an empty text.
    const std::string value = optarg != nullptr && !spec->value.empty() ? optarg : "";
    if (auto error = take(spec, value)) return UsageError{*error};
  }
  // getopt_long has moved the options and their values to the front, so the addresses are what
  // remains, in the order they were given.
  for (int i = optind; i < argc; ++i) {
    options.addresses.emplace_back(arguments[static_cast<std::size_t>(i)]);
  }
  const std::array<unsigned, kOptionCount> typed = given;  // the file's settings add to `given`
  const auto on_command_line = [&](Id id) { return typed[static_cast<std::size_t>(id)] != 0; };

  // The configuration file sets what the command line leaves alone.
  std::optional<ConfigChoice> choice;
  if (on_command_line(Id::kConfig)) {
    if (on_command_line(Id::kNoConfig)) {
      return UsageError{"--config and --no-config cannot be used together"};
    }
    // "--config=" was refused before parsing, but an empty argument after --config gets as far as
    // this.
    if (config_path.empty()) return UsageError{"--config wants a file name"};
    choice = ConfigChoice{config_path, true};
  } else if (!on_command_line(Id::kNoConfig)) {
    choice = DefaultConfigFile();
  }
  std::vector<std::pair<std::string, std::string>> file_servers;  // NAME=HOST[:PORT], where
  const auto apply_setting = [&](const ConfigSetting& setting) -> std::optional<std::string> {
    const std::string_view key = setting.key;
    const std::string servers_prefix = std::string(kServersSection) + ".";
    if (key.starts_with(servers_prefix)) {
      // A server needs text; true or false under this section is refused before it could be taken
      // for a host name.
      if (setting.is_flag) return Quoted(key) + " wants \"HOST[:PORT]\", not true or false";
      // Rebuilt into the form of --server: the key "servers.arin" with "localhost:4343" becomes
      // "arin=localhost:4343", so ApplyServerOverride reads both sources. The place is kept beside
      // it because the text is parsed only later.
      file_servers.emplace_back(
          std::string(key.substr(servers_prefix.size())) + "=" + setting.value,
          setting.where + ": ");
      return std::nullopt;
    }
    // Only the long names in kConfigKeys are accepted, so the file cannot set options such as
    // --trace or --input.
    const auto id = std::find_if(kConfigKeys.begin(), kConfigKeys.end(),
                                 [key](Id known) { return Spec(known).name == key; });
    if (id == kConfigKeys.end()) {
      std::string known;
      // Each name brings its own ", ", so the list runs on into "[servers])" at the end of the
      // message.
      for (const Id each : kConfigKeys) known += std::string(Spec(each).name) + ", ";
      return "unknown key " + Quoted(key) + " (one of " + known + "[" +
             std::string(kServersSection) + "])";
    }
    const OptionSpec& spec = Spec(*id);
    // Flags need true or false and other options need a value. This comes before the test for the
    // command line, so a setting of the wrong kind is an error even where a typed option would
    // replace it.
    if (spec.value.empty() != setting.is_flag) {
      return Quoted(key) + (setting.is_flag ? " wants a value, not true or false"
                                            : " wants true or false");
    }
    // The typed value stays and the file's is skipped without a message. `typed` is asked and not
    // `given`, because `given` also counts the file's own settings.
    if (on_command_line(*id)) return std::nullopt;
    // A cache the command line asks for wins over a file's no-cache, and
    // the other way round.
    const bool cache_on_command_line = on_command_line(Id::kCache) ||
                                       on_command_line(Id::kMaxAge) ||
                                       on_command_line(Id::kRefresh);
    if (*id == Id::kNoCache && cache_on_command_line) return std::nullopt;
    // --refresh needs no test here, as it is not a key of the file.
    if ((*id == Id::kCache || *id == Id::kMaxAge) && on_command_line(Id::kNoCache)) {
      return std::nullopt;
    }
    // A flag is off unless set, so false needs no action. It is not counted either, so `no-cache =
    // false` does not clash with a cache path.
    if (setting.is_flag && setting.value == "false") return std::nullopt;
    const std::size_t index = static_cast<std::size_t>(*id);
    // Put in front of a later message about this value, so that the user is sent to the line of
    // the file and not to the command line.
    origin[index] = setting.where + ": ";
    ++given[index];
    return take(&spec, setting.value);
  };
  // A default file that does not exist is skipped, while a named one goes to ReadConfigFile
  // whether it exists or not.
  if (choice && (choice->named || ::access(choice->path.c_str(), F_OK) == 0)) {
    auto read = ReadConfigFile(choice->path);
    // The result holds either the text of a problem or the list of settings.
    if (const auto* problem = std::get_if<std::string>(&read)) return UsageError{*problem};
    for (const ConfigSetting& setting : std::get<ConfigSettings>(read)) {
      if (auto error = apply_setting(setting)) return UsageError{setting.where + ": " + *error};
    }
    // Set only when a file was read and all its settings were taken.
    options.config_file = choice->path;
  }
  // ARDELINK_CACHE: between the file and --cache.
  if (const char* cache_file = std::getenv("ARDELINK_CACHE");
      cache_file != nullptr && *cache_file != '\0' && !on_command_line(Id::kCache) &&
      !no_cache) {
    // Replaces a path from the file. An empty variable counts as unset, and with no-cache from
    // either source the variable is ignored, so it cannot cause the conflict tested further down.
    cache_path = cache_file;
    origin[static_cast<std::size_t>(Id::kCache)] = "ARDELINK_CACHE: ";
    // Needed because the path is copied into the options below only if the cache option counts as
    // given.
    ++given[static_cast<std::size_t>(Id::kCache)];
  }
  // True for a value from any source, unlike `on_command_line`, which sees typed options only.
  const auto was_given = [&](Id id) { return given[static_cast<std::size_t>(id)] != 0; };
  const auto from = [&](Id id) { return origin[static_cast<std::size_t>(id)]; };

  // Not guarded by `was_given`, since `format_name` holds the default "text" when nothing was set;
  // `jobs_text` below works the same way.
  const auto format = FormatFromName(format_name);
  if (!format) {
    return UsageError{from(Id::kFormat) + "bad --format value " + Quoted(format_name) +
                      ": want text, tsv, json or csv"};
  }
  options.format = *format;

  const auto jobs = WholeNumber(jobs_text, 1, kMaxJobs);
  if (!jobs) {
    return UsageError{from(Id::kJobs) + "bad --jobs value " + Quoted(jobs_text) +
                      ": want a whole number from 1 to " + std::to_string(kMaxJobs)};
  }
  options.jobs = *jobs;

  // When the option was not given, the wait limit already in the settings stays as it is.
  if (was_given(Id::kTimeout)) {
    const auto timeout = Milliseconds(timeout_text, kShortestTimeoutMs, kLongestTimeoutMs);
    if (!timeout) {
      return UsageError{from(Id::kTimeout) + "bad --timeout value " + Quoted(timeout_text) +
                        ": want a number of seconds from 0.1 to 600"};
    }
    lookup.settings.SetWaitLimit(std::chrono::milliseconds(*timeout));
  }
  if (was_given(Id::kAttempts)) {
    const auto attempts = WholeNumber(attempts_text, 1, kMaxAttempts);
    if (!attempts) {
      return UsageError{from(Id::kAttempts) + "bad --attempts value " + Quoted(attempts_text) +
                        ": want a whole number from 1 to " + std::to_string(kMaxAttempts)};
    }
    lookup.settings.connection_attempts = static_cast<int>(*attempts);
  }

  // The file's servers must come first: the command line's are applied after them and replace
  // those for the same registry, while registries named only in the file keep its server.
  for (const auto& [server, where] : file_servers) {
    if (auto error = ApplyServerOverride(server, lookup.settings)) {
      return UsageError{where + *error};
    }
  }
  for (const std::string& server : servers) {
    if (auto error = ApplyServerOverride(server, lookup.settings)) return UsageError{*error};
  }

  if (was_given(Id::kLang)) {
    // English output also asks for the English organisation name. "ja" changes nothing, so `--lang
    // ja --english` still gives the English name.
    if (lang_text == "en") {
      options.language = Language::kEnglish;
      lookup.english = true;
    } else if (lang_text != "ja") {
      return UsageError{from(Id::kLang) + "bad --lang value " + Quoted(lang_text) +
                        ": want ja or en"};
    }
  }

  if (was_given(Id::kPerServer)) {
    const auto per_server = WholeNumber(per_server_text, 1, kMaxPerServer);
    if (!per_server) {
      return UsageError{from(Id::kPerServer) + "bad --per-server value " + Quoted(per_server_text) +
                        ": want a whole number from 1 to " + std::to_string(kMaxPerServer)};
    }
    options.per_server = *per_server;
  }

  if (was_given(Id::kRefusalPause)) {
    // Shares its reader with --max-age, so the longest pause is kLongestMaxAge too and "0s" is
    // accepted.
    const auto pause = Duration(refusal_pause_text);
    if (!pause) {
      return UsageError{from(Id::kRefusalPause) + "bad --refusal-pause value " + Quoted(refusal_pause_text) +
                        ": want a whole number and s, m, h or d, such as 90s or 10m"};
    }
    lookup.settings.refusal_pause = *pause;
  }

  if (was_given(Id::kTransport)) {
    const auto transport = TransportFromName(transport_text);
    if (!transport) {
      return UsageError{from(Id::kTransport) + "bad --transport value " + Quoted(transport_text) +
                        ": want whois, rdap or auto"};
    }
    lookup.settings.transport = *transport;
  }
  // Checked once here rather than failing every lookup of the run.
  if (was_given(Id::kRdapBootstrap)) {
    const std::string& path = lookup.settings.rdap_bootstrap_file;
    if (path.empty()) {
      return UsageError{from(Id::kRdapBootstrap) + "--rdap-bootstrap wants a file name"};
    }
    // An empty text from the check means that the file will do; otherwise the text becomes the end
    // of the message.
    if (const std::string problem = CheckRdapBootstrapFile(path); !problem.empty()) {
      return UsageError{from(Id::kRdapBootstrap) + "--rdap-bootstrap " + Quoted(path) + ": " +
                        problem};
    }
  }
  if (was_given(Id::kRdapCaFile)) {
    const std::string& path = lookup.settings.rdap_ca_file;
    // Tests only that the file can be read; the certificates in it are not looked at here.
    if (path.empty() || ::access(path.c_str(), R_OK) != 0) {
      return UsageError{from(Id::kRdapCaFile) + "--rdap-ca-file " + Quoted(path) +
                        " cannot be read"};
    }
  }

  CacheOptions& cache = options.cache;
  if (was_given(Id::kMaxAge)) {
    const auto max_age = Duration(max_age_text);
    if (!max_age) {
      return UsageError{from(Id::kMaxAge) + "bad --max-age value " + Quoted(max_age_text) +
                        ": want a whole number and s, m, h or d, such as 12h or 7d"};
    }
    cache.max_age = *max_age;
  }
  if (was_given(Id::kCache)) {
    // An empty name can come from `--cache ""` or from the file, but not from ARDELINK_CACHE,
    // which is skipped when empty.
    if (cache_path.empty()) return UsageError{from(Id::kCache) + "--cache wants a file name"};
    cache.path = cache_path;
  }
  if (no_cache) {
    // Reached with a clash only if one source asks for both, such as `--no-cache --refresh` typed
    // together or both keys in the file. Where the file and the command line disagree, the file's
    // setting was dropped earlier.
    for (const Id excluded : {Id::kCache, Id::kMaxAge, Id::kRefresh}) {
      if (was_given(excluded)) {
        return UsageError{from(excluded) + "--no-cache and " + LongName(Spec(excluded)) +
                          " cannot be used together"};
      }
    }
    cache.use = false;
  }

  // --input and --extract are not keys of the file, so this and the next test compare typed
  // options only and their messages need no origin.
  if (!options.inputs.empty() && !options.extract) {
    return UsageError{"--input is for --extract: give --extract to read addresses from any text"};
  }
  if (options.extract && !options.addresses.empty()) {
    return UsageError{"--extract takes no ADDRESS (unexpected " + Quoted(options.addresses[0]) +
                      "): give the text with --input or on standard input"};
  }
  for (const std::string& input : options.inputs) {
    if (input.empty()) return UsageError{"--input wants a file name"};
  }
  // The server shares the parser and therefore collects stray words as addresses; the first of
  // them is named in the message.
  if (program == Program::kServer && !options.addresses.empty()) {
    return UsageError{"serve takes no address; " + Quoted(options.addresses.front()) +
                      " is not an option of serve (see serve --help)"};
  }
  return options;
}

}  // namespace

// The help text is left empty because Parse builds the tool's own from the table.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
  return Parse(Program::kTool, argc, argv, {});
}

// Gives other source files the same units and upper limit as --max-age, since Duration itself is
// local to this one.
std::optional<std::chrono::seconds> ReadDuration(std::string_view text) { return Duration(text); }

// `help` is copied only when --help is found, so the view has to stay valid just for the length of
// the call.
CommandLine ParseServerCommandLine(int argc, const char* const* argv, std::string_view help) {
  return Parse(Program::kServer, argc, argv, help);
}

}  // namespace ardelink::tool
