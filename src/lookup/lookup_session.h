#ifndef ARDELINK_LOOKUP_LOOKUP_SESSION_H
#define ARDELINK_LOOKUP_LOOKUP_SESSION_H

#include <memory>
#include <string>
#include <vector>

#include "ardelink/refusal_memory.h"
#include "ardelink/settings.h"
#include "ardelink/who.h"
#include "lookup/trace_file.h"
#include "lookup/transcript.h"
#include "platform/text.h"
#include "parsers/parser_session.h"

namespace ardelink::detail {

// What a Who object owns: its settings, options, results, WhoisServer,
// WhoisLogs, the trace file of the lookup under way and the state of its
// exchanges. The transport and the parsers see it as their session; the
// registry chain drives it.
class LookupSession : public ParserSession {
 public:
  explicit LookupSession(Settings settings);

  const Settings& settings() const override { return settings_; }
  bool FileLogOn() const override { return FileLog != 0; }
  void WriteTrace(TextView line) override {
    trace_file_.WriteLine(line);
    if (trace_error_.empty() && !trace_file_.error().empty()) trace_error_ = trace_file_.error();
  }
  void AppendLog(TextView entry) override { WhoisLogs.Append(entry); }
  void ExpectLog(const LogEntries& entries) override;

  void ExchangeBegun(std::string_view host) override {
    ++exchanges_made_;
    exchange_host_ = host;
  }
  void ExchangeAnswered() override { ++exchanges_answered_; }
  void ExchangeFailed(TextView text) override {
    if (!first_failure_.empty()) return;
    first_failure_ = Text(text);
    first_failure_host_ = exchange_host_;
  }

  // What the exchanges of the last lookup came to: how many were made, how
  // many got an answer, and the text of the first that failed.
  int exchanges_made() const { return exchanges_made_; }
  int exchanges_answered() const { return exchanges_answered_; }
  const Text& first_failure() const { return first_failure_; }
  // The host that exchange asked.
  const std::string& first_failure_host() const { return first_failure_host_; }

  // The servers of the last lookup's turns that could not be asked or that
  // refused, in the order of the turns; whether one of them refused.
  const std::vector<Text>& skipped() const { return skipped_; }
  bool refused() const { return refused_; }
  void Unasked(TextView server) { skipped_.emplace_back(server); }
  void Refused(TextView server) {
    skipped_.emplace_back(server);
    refused_ = true;
  }
  RefusalMemory& refusal_memory() { return *refusal_memory_; }

  // AllLog counts as on only at exactly -1; the other options at any
  // non-zero value.
  bool AllLogOn() const { return AllLog == kTrue; }
  bool OrgJapanOn() const { return OrgJapan != 0; }
  bool LogAppendOn() const { return LogAppend != 0; }

  // The first step of every lookup: notifications delivered, the results,
  // WhoisServer and WhoisLogs emptied.
  void InitRequest();
  // Empties what the parsers find: the address they log, the range, the
  // names, the country and the next query.
  void ClearLookupResults();
  // The last step of every lookup, however it ends: the exchange closed
  // (one FeedChar in WhoisLogs) and notification delivery stopped.
  void TermRequest();

  // Picks the folder and opens the trace file as LogAppend says.
  void OpenTrace();
  void CloseTrace() { trace_file_.Close(); }
  // Why the last OpenTrace gave no file; empty when it gave one.
  const std::string& TraceError() const { return trace_error_; }

  Text WhoisServer;
  Transcript WhoisLogs;  // FeedChar is its feed
  // Whether the last lookup's answer came over RDAP, and whether it asked
  // RDAP at all.
  bool answered_over_rdap = false;
  bool rdap_asked = false;
  AutomationBool AllLog = kFalse;
  AutomationBool OrgJapan = kTrue;
  AutomationBool FileLog = kFalse;
  AutomationBool LogAppend = kFalse;

 private:
  Settings settings_;
  TraceFile trace_file_;
  std::string trace_error_;
  int exchanges_made_ = 0;
  int exchanges_answered_ = 0;
  Text first_failure_;
  std::vector<Text> skipped_;
  bool refused_ = false;
  std::shared_ptr<RefusalMemory> refusal_memory_;
  std::string exchange_host_;
  std::string first_failure_host_;
};

}  // namespace ardelink::detail

#endif
