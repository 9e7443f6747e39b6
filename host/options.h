#ifndef ARDELINK_HOST_OPTIONS_H
#define ARDELINK_HOST_OPTIONS_H

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>
#include <string>
#include <variant>
#include <vector>

#include "ardelink/lookups.h"
#include "ardelink/settings.h"

namespace ardelink::tool {

enum class OutputFormat { kText, kTsv, kJson, kCsv };

// The names --format takes, in the order of the enum and of the help.
inline constexpr std::string_view kFormatNames[] = {"text", "tsv", "json", "csv"};

// Highest --jobs value: far above what any registry tolerates, low enough
// that a typo cannot start thousands of threads.
inline constexpr unsigned kMaxJobs = 256;

// How every Who of the run is set up.
struct LookupOptions {
  Settings settings;
  bool english = false;  // Organization gives the English name
  bool all_log = false;
  bool trace = false;
  bool append = false;
  std::string feed = "\n";  // the library's own default is "<br>"
};

// Bounds of --timeout (seconds, as milliseconds) and --attempts.
inline constexpr unsigned kShortestTimeoutMs = 100;
inline constexpr unsigned kLongestTimeoutMs = 600000;
inline constexpr unsigned kMaxAttempts = 10;

// Highest --per-server value: the library's bound.
inline constexpr unsigned kMaxPerServer = kMostPerServer;

// Longest --max-age: ten years, far beyond any registry's record.
inline constexpr std::chrono::seconds kLongestMaxAge{3650LL * 24 * 3600};

// The answer cache of a run.
struct CacheOptions {
  bool use = true;                  // --no-cache turns it off
  std::optional<std::string> path;  // --cache FILE; the default file otherwise
  std::chrono::seconds max_age{7 * 24 * 3600};
  bool refresh = false;  // ask again and replace what is kept
};

// Lookups in progress at once in the server unless --jobs says otherwise.
inline constexpr unsigned kDefaultServerJobs = 8;

// Bounds of the server's --connections and --queue, and of --request-timeout
// and --header-timeout in seconds.
inline constexpr unsigned kMaxConnections = 4096;
inline constexpr unsigned kMaxQueue = 100000;
inline constexpr unsigned kLongestRequestTimeoutSeconds = 600;

// The server's own options; the tool takes none of them.
struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8043;  // 0: any free port
  std::size_t connections = 128;
  std::size_t queue = 256;
  std::chrono::milliseconds request_timeout{10000};
  // A request's line and headers, from its first byte; a client that opens
  // a connection and stalls holds a thread no longer than this.
  std::chrono::milliseconds header_timeout{3000};
  // --allow-host names that requests may give as Host besides the
  // listening address's own.
  std::vector<std::string> allowed_hosts;
};

// The language of what the tool itself writes: countries, the range
// separator, failure texts.
enum class Language { kJapanese, kEnglish };

struct Options {
  LookupOptions lookup;
  CacheOptions cache;
  unsigned per_server = kDefaultPerServer;
  bool extract = false;             // find the addresses in any text
  std::vector<std::string> inputs;  // --input files of --extract; empty: standard input
  bool logs = false;  // print WhoisLogs too
  OutputFormat format = OutputFormat::kText;
  unsigned jobs = 1;
  std::vector<std::string> addresses;  // empty: read standard input
  ServerOptions server;
  Language language = Language::kJapanese;  // --lang en: kEnglish, with lookup.english
  std::optional<std::string> config_file;    // the configuration file read, if any
  // Bare numbers are AS numbers; --extract takes "AS2497" words too.
  bool asn = false;
};

// --help or --version: print the text on standard output and exit with 0.
struct EarlyExit {
  std::string text;
};

// The command line cannot be used; `message` names the problem on one line.
struct UsageError {
  std::string message;
};

using CommandLine = std::variant<Options, EarlyExit, UsageError>;

// The tool's command line.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// A duration as --max-age takes it: a whole number and s, m, h or d, at
// most kLongestMaxAge.
std::optional<std::chrono::seconds> ReadDuration(std::string_view text);

// The server's: the same table with the server's own rows, and `help` for
// --help. Addresses are a usage error there.
CommandLine ParseServerCommandLine(int argc, const char* const* argv, std::string_view help);

}  // namespace ardelink::tool

#endif
