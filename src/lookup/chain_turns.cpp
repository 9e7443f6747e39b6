#include "lookup/chain_turns.h"

#include <algorithm>
#include <chrono>

#include "lookup/lookup_session.h"
#include "lookup/trace_lines.h"
#include "parsers/refusal_texts.h"
#include "platform/codepage.h"
#include "transport/query_connection.h"

namespace ardelink::detail {
namespace {

// Connection attempts a turn makes before it gives up on its server; JPNIC
// busy replies are counted on the same counter against one more.
int AttemptLimit(const Settings& settings) { return std::max(settings.connection_attempts, 1); }

bool HoldsControl(TextView text) {
  return std::any_of(text.begin(), text.end(),
                     [](char16_t c) { return c < u'\x20' || c == u'\x7f'; });
}

}  // namespace

Text EndUnanswered(LookupSession& session) {
  try {
    session.CloseTrace();
    session.WhoisServer.clear();
    session.TermRequest();
  } catch (...) {
  }
  return u"NotFound";
}

Text Concat(std::initializer_list<TextView> parts) {
  Text out;
  for (TextView p : parts) out.append(p);
  return out;
}

std::optional<Text> ChainTurns::Begin(TextView asked_address) {
  LookupResults& res = s_.results;
  s_.InitRequest();
  if (s_.FileLogOn()) s_.OpenTrace();
  s_.ClearLookupResults();
  s_.WhoisServer.clear();
  res.asked_address = Text(asked_address);
  start_tick_ = TickCount();
  if (s_.FileLogOn()) {
    s_.WriteTrace(RequestStartLine(res.asked_address));
    // The line end inside the text leaves an empty line after it.
    s_.WriteTrace(StartTimeLine(LocalTimeNow()) + u"\r\n");
  }
  // Counted against the transcript bound like every other entry.
  s_.WhoisLogs.clear();
  s_.AppendLog(RequestStartEntry(res.asked_address));

  if (res.asked_address.empty()) return EndEarly(u"Request String Not found");
  // A line end or other control would reach the wire inside the query
  // line, and so become a query of its own.
  if (HoldsControl(res.asked_address)) return EndEarly(u"Invalid Request String");
  return std::nullopt;
}

Text ChainTurns::RetryOver(TextView asked_address) {
  const Text text = RetryOverText(Host(Registry::kJpnic), asked_address);
  s_.Trace(text);
  if (s_.AllLogOn()) s_.AppendLog(text);
  return EndEarly(text);
}

void ChainTurns::NotTaken() {
  s_.WhoisServer.clear();
  s_.ClearLookupResults();
}

Text ChainTurns::Host(Registry r) const { return DecodeUtf8(s_.settings().server(r).host); }

Asked ChainTurns::Ask(Registry r, Text query) {
  const RegistryServer& server = s_.settings().server(r);
  if (!SockConnect(s_, server.host, server.port)) return Asked::kConnectFailed;
  if (!SockQuery(s_, query)) {
    return LastAnswerTooLarge(s_) ? Asked::kTooLarge : Asked::kQueryFailed;
  }
  SockClose(s_);
  return Asked::kAnswered;
}

void ChainTurns::Banner(Registry r, TextView trace_tail, TextView log_tail) {
  const Text host = Host(r);
  s_.Trace(TraceBanner(Concat({host, trace_tail})));
  s_.AppendLog(LogBanner(Concat({host, log_tail})));
}

void ChainTurns::TurnBanner(Registry r) {
  const Text body = Host(r) + u" Start";
  s_.Trace(TraceBanner(body));
  // Without AllLog the transcript keeps the latest turn only.
  if (s_.AllLogOn()) {
    s_.AppendLog(LogBanner(body));
  } else {
    s_.WhoisLogs.clear();
  }
}

TurnEnd ChainTurns::Accept(Registry r) {
  // ZZ names no country: the registry does not know it.
  if (s_.results.country == u"ZZ" || s_.results.country == u"zz") s_.results.country.clear();
  s_.WhoisServer = Host(r);
  return TurnEnd::kFinish;
}

TurnEnd ChainTurns::Turn(Registry r) {
  const std::size_t unheard = s_.skipped().size();
  const TurnEnd end = AskedOrUnheard(r);
  if (s_.skipped().size() > unheard && TurnUnheard(r)) return TurnEnd::kFinish;
  return end;
}

TurnEnd ChainTurns::AskedOrUnheard(Registry r) {
  TurnBanner(r);
  if (const auto refusal = RecentRefusal(r)) return RefusedAlready(r, *refusal);
  // The server's name is resolved once; every exchange of the turn, the
  // follow-ups included, goes to that address.
  TurnStarts();
  TurnEnd end = TurnEnd::kUnanswered;
  if (ResolveServer(s_, s_.settings().server(r).host)) {
    end = Attempts(r);
  } else {
    s_.Unasked(Host(r));
  }
  s_.turn_server.reset();
  return end;
}

std::optional<std::string> ChainTurns::RecentRefusal(Registry r) {
  if (s_.settings().refusal_pause <= std::chrono::milliseconds::zero()) return std::nullopt;
  return s_.refusal_memory().Recent(s_.settings().server(r).host, s_.settings().refusal_pause);
}

// A server that refused lately is not asked: its ban would only deepen.
TurnEnd ChainTurns::RefusedAlready(Registry r, const std::string& refusal) {
  const Text host = Host(r);
  const Text text = host + u": " + DecodeUtf8(refusal);
  s_.Trace(TraceBanner(host + u" not asked: refused lately"));
  if (s_.AllLogOn()) s_.AppendLog(LogBanner(host + u" not asked: refused lately"));
  s_.ExchangeFailed(text);
  s_.Refused(host);
  return TurnEnd::kRefused;
}

// The reply is the registry's refusal: its text names what went wrong.
TurnEnd ChainTurns::Refusal(Registry r, const Text& line) {
  const Text host = Host(r);
  s_.Trace(TraceBanner(host + u" refused: " + line));
  s_.ExchangeFailed(host + u": " + line);
  s_.Refused(host);
  if (s_.settings().refusal_pause > std::chrono::milliseconds::zero()) {
    s_.refusal_memory().Refused(s_.settings().server(r).host, EncodeUtf8(line));
  }
  return TurnEnd::kRefused;
}

TurnEnd ChainTurns::Attempts(Registry r) {
  const int attempt_limit = AttemptLimit(s_.settings());
  int attempts = 0;
  // Every pass adds one to the counter or leaves the loop, so a turn
  // makes at most attempt_limit + 1 exchanges.
  for (;;) {
    const Asked asked = Ask(r, QueryOf(r));
    if (asked == Asked::kTooLarge) return TurnEnd::kUnanswered;
    if (asked != Asked::kAnswered) {
      if (++attempts < attempt_limit) continue;
      s_.Unasked(Host(r));
      return TurnEnd::kUnanswered;
    }
    if (const auto refusal = RefusalLine(s_.reply_lines)) return Refusal(r, *refusal);
    ReplyArrived(r);
    const TurnEnd end = Decide(r);
    if (end != TurnEnd::kBusy) return end;
    if (++attempts >= attempt_limit + 1) return TurnEnd::kRetryOver;
  }
}

bool ChainTurns::FollowUp(Registry r, const Text& query, TextView failed_trace,
                          TextView failed_log) {
  const Asked asked = Ask(r, query);
  if (asked == Asked::kConnectFailed && !failed_trace.empty()) {
    Banner(r, failed_trace, failed_log);
  }
  return asked == Asked::kAnswered;
}

Text ChainTurns::Finish() {
  if (s_.FileLogOn()) {
    const std::uint32_t end_tick = TickCount();
    s_.WriteTrace(RequestEndLine(s_.results.asked_address));
    s_.WriteTrace(ElapsedTimeLine(TickDifference(start_tick_, end_tick)) + u"\r\n");
  }
  s_.CloseTrace();
  if (s_.AllLogOn()) s_.AppendLog(RequestEndEntry());
  Text status = !s_.WhoisServer.empty() ? Text(u"OK")
                : s_.refused()           ? Text(u"Refused")
                                         : Text(u"NotFound");
  s_.TermRequest();
  return status;
}

Text ChainTurns::EndEarly(Text status) {
  s_.CloseTrace();
  s_.TermRequest();
  return status;
}

}  // namespace ardelink::detail
