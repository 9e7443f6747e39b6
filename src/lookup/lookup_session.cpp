#include "lookup/lookup_session.h"

#include <utility>

#include "platform/codepage.h"
#include "transport/query_connection.h"
#include "transport/socket_events.h"

namespace ardelink::detail {

LookupSession::LookupSession(Settings settings)
    : WhoisLogs(settings.transcript_size_limit),
      settings_(std::move(settings)),
      refusal_memory_(settings_.refusal_memory ? settings_.refusal_memory
                                               : std::make_shared<RefusalMemory>()) {}

void LookupSession::ExpectLog(const LogEntries& entries) {
  // The pass over the answer that counts its UTF-8 only when it can be kept.
  if (WhoisLogs.keeps_none()) return;
  WhoisLogs.Expect(entries.count, entries.answer.size() - entries.line_ends,
                   Utf8Length(entries.answer) - entries.line_ends);
}

void LookupSession::ClearLookupResults() {
  LookupResults& r = results;
  r.logged_address.clear();
  r.range_start.clear();
  r.range_end.clear();
  r.organization_japanese.clear();
  r.organization_name.clear();
  r.country.clear();
  r.abuse_mailbox.clear();
  r.origin_as.clear();
  r.as_name.clear();
  r.next_query.clear();
}

void LookupSession::InitRequest() {
  HookWindow(*this);
  ClearLookupResults();
  WhoisServer.clear();
  answered_over_rdap = false;
  rdap_asked = false;
  WhoisLogs.clear();
  trace_error_.clear();
  exchanges_made_ = 0;
  exchanges_answered_ = 0;
  first_failure_.clear();
  skipped_.clear();
  refused_ = false;
  exchange_host_.clear();
  first_failure_host_.clear();
  turn_server.reset();
  // No lookup's RADB decision may hang on what an earlier lookup left.
  results.arin_block = ArinBlock::kUnderParent;
  results.arin_names_afrinic = false;
}

void LookupSession::TermRequest() {
  // Each step goes on whatever became of the one before.
  try {
    SockClose(*this);
  } catch (...) {
  }
  try {
    UnhookWindow(*this);
  } catch (...) {
  }
}

void LookupSession::OpenTrace() {
  trace_file_.Open(TracePath(TraceFolder()), LogAppendOn(), settings_.trace_size_limit);
  trace_error_ = trace_file_.error();
}

}  // namespace ardelink::detail
