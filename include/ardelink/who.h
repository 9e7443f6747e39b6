#ifndef ARDELINK_WHO_H
#define ARDELINK_WHO_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ardelink/export.h"
#include "ardelink/settings.h"

namespace ardelink {

// Automation Booleans: -1 is true, 0 is false.
using AutomationBool = std::int16_t;
inline constexpr AutomationBool kTrue = -1;
inline constexpr AutomationBool kFalse = 0;

// One lookup object. It may be used from any thread, one call at a time;
// objects used on one thread at once do not disturb each other. The results
// of a lookup (Organization, IPRange, Country, RangeStart, ...), WhoisServer,
// WhoisLogs, the options and the state of the exchanges belong to the
// object. All texts are UTF-8. No member throws.
class ARDELINK_API Who {
 public:
  Who();
  explicit Who(Settings settings);
  ~Who();
  Who(const Who&) = delete;
  Who& operator=(const Who&) = delete;

  // Looks the address up through the registry chain. Returns "OK",
  // "NotFound", "Refused" (a registry refused to answer and no later one
  // answered), "Request String Not found" (an empty address), "Invalid
  // Request String" (a control character in it: nothing is sent) or an
  // error text. A special-purpose address (private use, loopback, ...) is
  // sent like any other: the lookup service (Lookups) answers those itself.
  // A registry that refused is not asked again for
  // Settings::refusal_pause, by this object or by any other sharing
  // Settings::refusal_memory with it.
  std::string GetIPInfo(const std::string& strIPAdr);
  // Looks an autonomous system up ("AS2497", "as2497" or "2497"): the
  // registries in the chain's order, each asked in its own form, until one
  // gives the AS's record. Returns the texts of GetIPInfo; a text that is
  // no AS number gives "Invalid Request String" and is sent nowhere. The
  // results are the holder (Organization, Japanese first where JPNIC gives
  // it), Country, ASName, AbuseEmail and WhoisServer; RangeStart and
  // RangeEnd stay empty.
  std::string GetASInfo(const std::string& strASNumber);

  std::string Organization() const;
  std::string IPRange() const;
  std::string Country() const;
  std::string WhoisServer() const;
  std::string WhoisLogs() const;
  // Why the last lookup wrote no trace file though FileLog was on: the
  // path and the reason (a symbolic link, not a regular file, ...). Empty
  // when it wrote one or was not asked to.
  std::string TraceError() const;

  void FeedChar(const std::string& vFeed);
  void AllLog(AutomationBool vAllLog);
  void OrgJapan(AutomationBool vOrgJapan);
  void FileLog(AutomationBool vFileLog);
  void LogAppend(AutomationBool vLogAppend);

  // The public parsers run over the reply lines of this object's last
  // exchange, and fill this object's results.
  AutomationBool Get_KRNIC();
  std::string Get_KRORG();
  AutomationBool Get_APNIC();

  // Beyond the lookup's own results: what its exchanges came to. An
  // exchange is one connection attempt (a turn whose server name cannot be
  // resolved counts as one); it is answered when the server's answer came,
  // one over the size bound included. A lookup that returned "NotFound"
  // with no answered exchange reached no registry at all. FirstFailure is
  // the text of the first exchange that failed ("connect:..."), or empty;
  // FirstFailureHost the registry host it asked.
  // WhoisLogsCut tells whether WhoisLogs left entries out because of
  // Settings::transcript_size_limit (a limit of 0 keeps none, and is no
  // cut). They describe the last lookup of this object.
  int ExchangesMade() const;
  int ExchangesAnswered() const;
  std::string FirstFailure() const;
  std::string FirstFailureHost() const;
  bool WhoisLogsCut() const;
  // The servers of the last lookup's turns that could not be asked or that
  // refused, in the order of the turns.
  std::vector<std::string> Skipped() const;

  const Settings& settings() const;

  // Beyond the members above, for hosts that keep answers: the two ends of
  // the range as IPRange joins them, and the two-letter country code that
  // Country names. Like those, they read this object's results.
  std::string RangeStart() const;
  std::string RangeEnd() const;
  std::string CountryCode() const;
  // The answering object's abuse mailbox as the registry wrote it, the
  // range's origin AS ("AS2497", several blank-separated), and of an AS
  // lookup the AS's name; empty when the reply gave none.
  std::string AbuseEmail() const;
  // "rdap" when the last lookup's answer came over RDAP, else "whois".
  std::string AnsweredOver() const;
  std::string OriginAS() const;
  std::string ASName() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Empties WhoisTrace.txt in the current folder, opening it as a lookup
// does (no symbolic link followed, a regular file only, a new one with mode
// 0600), so that lookups that append afterwards share one file that starts
// empty. Returns the problem (the path and the reason), or an empty text.
ARDELINK_API std::string StartTraceFileAnew();

}  // namespace ardelink

#endif
