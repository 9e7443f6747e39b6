/*
 * Answers a lookup through RDAP over HTTPS and leaves the outcome in the session. The bootstrap
 * gives the service for the address; a remembered refusal or a full exchange limiter can end the
 * attempt before anything is sent. AskRdap does the network work, its exchanges are then replayed
 * into the session's counters and log, and the kind of answer decides the status. AskOverRdap
 * needs a session already initialised, as the chain calls it in mid-lookup; GetIPInfoOverRdap
 * initialises and closes the session around it.
 */
#include "lookup/rdap_turn.h"

#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

#include "ardelink/exchange_limit.h"
#include "ardelink/https_getter.h"
#include "lookup/trace_lines.h"
#include "platform/codepage.h"
#include "rdap/rdap_query.h"

// Referred to weakly: a program that brings a getter of its own (the tool,
// which loads no HTTP library) links none of libcurl through the lookups;
// where the library's getter is linked in (the shared library), it is the
// default.
namespace ardelink {
[[gnu::weak]] std::shared_ptr<HttpsGetter> MakeHttpsGetter();
}  // namespace ardelink

namespace ardelink::detail {
namespace {

constexpr std::uint16_t kHttpsPort = 443;

HttpsGetter* LibraryGetter() {
  // An undefined weak function has a null address, so it is tested before the call. The static
  // makes one getter serve the whole process.
  static const std::shared_ptr<HttpsGetter> getter =
      &MakeHttpsGetter != nullptr ? MakeHttpsGetter() : nullptr;
  return getter.get();
}

// A bootstrap file of the settings, read once a process for each path;
// lookups of other settings may read other files meanwhile.
std::shared_ptr<const RdapBootstrap> BootstrapOf(const Settings& settings, std::string& problem) {
  // The empty owner makes this a pointer that never deletes: the built-in bootstrap is not on loan
  // from the heap, yet callers get the same type as for a file.
  static const std::shared_ptr<const RdapBootstrap> built_in(
      std::shared_ptr<const RdapBootstrap>(), &BuiltInRdapBootstrap());
  if (settings.rdap_bootstrap_file.empty()) return built_in;
  struct Read {
    std::shared_ptr<const RdapBootstrap> bootstrap;
    std::string problem;
  };
  static std::mutex mutex;
  static std::map<std::string, Read> files;
  const std::string& path = settings.rdap_bootstrap_file;
  const std::lock_guard lock(mutex);
  auto found = files.find(path);
  if (found == files.end()) {
    // A few files in a process; a host that cycles through paths is bounded.
    if (files.size() >= 16) files.clear();
    Read read;
    if (auto bootstrap = ReadRdapBootstrapFile(path, read.problem)) {
      read.bootstrap = std::make_shared<const RdapBootstrap>(std::move(*bootstrap));
    }
    // A failed read is stored too, with a null bootstrap and its problem text, so later lookups
    // report the same problem without reading the file again until the map is cleared.
    found = files.emplace(path, std::move(read)).first;
  }
  if (!found->second.bootstrap) problem = "RDAP bootstrap file " + path + ": " + found->second.problem;
  // Callers share ownership, so a bootstrap in use outlives a clearing of the map by another
  // thread.
  return found->second.bootstrap;
}

// What came, one entry a line, as port 43's answers are kept.
void LogText(LookupSession& session, std::string_view text) {
  // "a\r\nb\n" gives the entries "a" and "b": the final newline leaves the text empty and adds no
  // entry, while a blank line in the middle is kept as an empty one.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    session.AppendLog(DecodeUtf8(line));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

Text Unanswered(LookupSession& session, const std::string& failure) {
  session.ExchangeFailed(DecodeUtf8(failure));
  return u"NotFound";
}

}  // namespace

Text AskOverRdap(LookupSession& session, TextView asked_address) {
  const Settings& settings = session.settings();
  const auto address = Address::Parse(EncodeUtf8(asked_address));
  if (!address) return u"NotFound";
  std::string problem;
  const std::shared_ptr<const RdapBootstrap> bootstrap = BootstrapOf(settings, problem);
  if (bootstrap == nullptr) return Unanswered(session, problem);
  const std::vector<std::string> services = bootstrap->ServiceFor(*address);
  if (services.empty()) return Unanswered(session, "no RDAP service holds " + address->ToString());
  const std::string host = HostOfUrl(services.front());
  // A pause of zero turns the memory off, here and where refusals are stored below. A remembered
  // refusal is reported like a fresh one, but no exchange is counted.
  if (settings.refusal_pause > std::chrono::milliseconds::zero()) {
    if (const auto refusal = session.refusal_memory().Recent(host, settings.refusal_pause)) {
      session.ExchangeFailed(DecodeUtf8(host + ": " + *refusal));
      session.Refused(DecodeUtf8(host));
      return u"Refused";
    }
  }
  ExchangeLimiter::Permit permit;
  if (settings.exchange_limiter) {
    permit = settings.exchange_limiter->Acquire(host, kHttpsPort, settings.wait_limit);
    if (!permit) return Unanswered(session, host + ": no free place in time");
  }
  RdapAsk ask;
  ask.wait = settings.wait_limit;
  ask.attempts = settings.connection_attempts;
  ask.longest_body = std::min(settings.answer_size_limit, kLongestRdapBody);
  ask.ca_file = settings.rdap_ca_file;
  HttpsGetter* getter = settings.https_getter ? settings.https_getter.get() : LibraryGetter();
  if (getter == nullptr) return Unanswered(session, "no HTTPS getter for RDAP in this program");
  const RdapAnswer answer = AskRdap(*getter, *bootstrap, *address, ask);
  // The place is given back as soon as the network work ends, so that logging and decoding do not
  // keep other lookups waiting.
  permit.Reset();

  // ExchangeBegun must come first for each exchange, since ExchangeFailed takes the host from it.
  // The session keeps only the first failure, so the order of the exchanges matters.
  for (const RdapAnswer::Exchange& exchange : answer.exchanges) {
    session.ExchangeBegun(HostOfUrl(exchange.url));
    if (exchange.answered) {
      session.ExchangeAnswered();
    } else {
      session.ExchangeFailed(DecodeUtf8(HostOfUrl(exchange.url) + ": " + exchange.text));
    }
    if (session.AllLogOn()) {
      session.AppendLog(LogBanner(DecodeUtf8("RDAP " + exchange.url)));
      LogText(session, exchange.text);
    }
  }
  switch (answer.kind) {
    case RdapAnswer::Kind::kNetwork: break;
    case RdapAnswer::Kind::kRefused:
      session.ExchangeFailed(DecodeUtf8(answer.host + ": " + answer.failure));
      session.Refused(DecodeUtf8(answer.host));
      if (settings.refusal_pause > std::chrono::milliseconds::zero()) {
        // Without a retry_after the wait is zero and the pause alone counts; with a pause of 60 s
        // and a retry_after of 120 s, the host is left alone for 120 s.
        session.refusal_memory().Refused(answer.host, answer.failure,
                                         answer.retry_after.value_or(std::chrono::seconds(0)));
      }
      return u"Refused";
    case RdapAnswer::Kind::kFailed:
    case RdapAnswer::Kind::kNoService: return Unanswered(session, answer.host + ": " + answer.failure);
    case RdapAnswer::Kind::kUnreachable: session.Unasked(DecodeUtf8(answer.host)); return u"NotFound";
    case RdapAnswer::Kind::kNotFound:
    case RdapAnswer::Kind::kPlaceholder: return u"NotFound";
  }
  // Only kNetwork leaves the switch without returning, and this dereference relies on AskRdap
  // setting the network for that kind.
  const RdapNetwork& network = *answer.network;
  LookupResults& results = session.results;
  results.range_start = DecodeUtf8(network.range_start);
  results.range_end = DecodeUtf8(network.range_end);
  results.organization_name = DecodeUtf8(network.holder);
  results.organization_japanese = results.organization_name;
  results.country = DecodeUtf8(network.country);
  results.abuse_mailbox = DecodeUtf8(network.abuse_email);
  results.origin_as = DecodeUtf8(network.origin_as);
  session.WhoisServer = DecodeUtf8(answer.host);
  session.answered_over_rdap = true;
  return u"OK";
}

Text GetIPInfoOverRdap(LookupSession& session, TextView asked_address) {
  session.InitRequest();
  session.answered_over_rdap = false;
  // Set after InitRequest, which empties the other results but leaves the address of the previous
  // lookup in place.
  session.results.asked_address = Text(asked_address);
  Text status;
  try {
    status = AskOverRdap(session, asked_address);
  } catch (...) {
    session.WhoisServer.clear();
    status = u"NotFound";
  }
  // Reached after an exception as well, since the catch swallows it; the window hook is removed on
  // either path.
  session.TermRequest();
  return status;
}

}  // namespace ardelink::detail
