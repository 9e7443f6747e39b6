#include "lookup/lookup_session.h"

#include <utility>

#include "parsers/result_state.h"
#include "transport/query_connection.h"
#include "transport/socket_events.h"

namespace ardelink::detail {

LookupSession::LookupSession(Settings settings) : settings_(std::move(settings)) {}

void LookupSession::AppendLog(TextView entry) {
  if (WhoisLogs.size() + entry.size() + FeedChar.size() > settings_.transcript_size_limit) return;
  WhoisLogs.append(entry).append(FeedChar);
}

void ClearLookupResults() {
  ResultState& r = Results();
  r.strLogIP.clear();
  r.strRangeStart.clear();
  r.strRangeEnd.clear();
  r.strOrgJP.clear();
  r.strOrgName.clear();
  r.strCountry.clear();
  r.strNextQuery.clear();
}

void LookupSession::InitRequest() {
  HookWindow();
  ClearLookupResults();
  WhoisServer.clear();
  WhoisLogs.clear();
  exchanges_made_ = 0;
  exchanges_answered_ = 0;
  first_failure_.clear();
  turn_server.reset();
  // No lookup's RADB decision may hang on what an earlier lookup left.
  Results().strReferFlag = u"0";
  Results().arin_names_afrinic = false;
}

void LookupSession::TermRequest() {
  // Each step goes on whatever became of the one before.
  try {
    SockClose(*this);
  } catch (...) {
  }
  try {
    UnhookWindow();
  } catch (...) {
  }
}

void LookupSession::OpenTrace() { trace_file_.Open(TracePath(TraceFolder()), LogAppendOn()); }

}  // namespace ardelink::detail
