#include "lookup/registry_chain.h"

#include <array>
#include <cstdint>

#include "ardelink/settings.h"
#include "lookup/lookup_session.h"
#include "lookup/trace_lines.h"
#include "parsers/parsers.h"
#include "parsers/result_state.h"
#include "platform/codepage.h"
#include "transport/query_connection.h"

namespace ardelink::detail {
namespace {

// Connection attempts a turn makes before it gives up on its server.
constexpr int kAttemptLimit = 10;
// JPNIC busy replies are counted on the same counter against this limit.
constexpr int kJpnicBusyLimit = 11;

constexpr std::array<Registry, kRegistryCount> kChain = {
    Registry::kJpnic, Registry::kKrnic, Registry::kApnic, Registry::kArin,
    Registry::kRipe,  Registry::kLacnic, Registry::kRadb};

enum class TurnEnd {
  kUnanswered,  // on to the next server
  kFinish,      // the common ending (answered or not)
  kRetryOver,   // JPNIC busy too often
  kJpnicError,  // JPNIC reply of an unknown form
};

// What a parser's result tells the turn loop.
enum class Decision { kUnanswered, kFinish, kBusy, kJpnicError };

enum class FollowUp { kDone, kConnectFailed, kQueryFailed };

Text Concat(std::initializer_list<TextView> parts) {
  Text out;
  for (TextView p : parts) out.append(p);
  return out;
}

class RegistryChain {
 public:
  explicit RegistryChain(LookupSession& session) : s_(session) {}

  Text Run(TextView strIPAdr) {
    ResultState& res = Results();
    s_.InitRequest();
    if (s_.FileLogOn()) s_.OpenTrace();
    ClearLookupResults();
    s_.WhoisServer.clear();
    res.strReqIP = Text(strIPAdr);
    const std::uint32_t start_tick = TickCount();
    if (s_.FileLogOn()) {
      s_.WriteTrace(RequestStartLine(res.strReqIP));
      // The line end inside the text leaves an empty line after it.
      s_.WriteTrace(StartTimeLine(LocalTimeNow()) + u"\r\n");
    }
    s_.WhoisLogs = RequestStartEntry(res.strReqIP) + s_.FeedChar;

    if (res.strReqIP.empty()) return EndEarly(u"Request String Not found");

    for (Registry r : kChain) {
      const TurnEnd end = Turn(r);
      if (end == TurnEnd::kFinish) break;
      if (end == TurnEnd::kRetryOver) {
        const Text text = RetryOverText(Host(Registry::kJpnic), strIPAdr);
        s_.Trace(text);
        if (s_.AllLogOn()) s_.AppendLog(text);
        return EndEarly(text);
      }
      if (end == TurnEnd::kJpnicError) return EndEarly(Text(res.strErrMsg));
    }
    return Finish(start_tick);
  }

 private:
  Text Host(Registry r) const { return DecodeUtf8(s_.settings().server(r).host); }

  bool Connect(Registry r) {
    const RegistryServer& server = s_.settings().server(r);
    return SockConnect(s_, server.host, server.port);
  }

  // Connect, query, close: true when the reply lines are there to read.
  bool Exchange(Registry r, TextView query) {
    if (!Connect(r)) return false;
    if (!SockQuery(s_, query)) return false;
    SockClose(s_);
    return true;
  }

  // A follow-up query is a single attempt.
  FollowUp AskFollowUp(Registry r, const Text& query) {
    if (!Connect(r)) return FollowUp::kConnectFailed;
    if (!SockQuery(s_, query)) return FollowUp::kQueryFailed;
    SockClose(s_);
    return FollowUp::kDone;
  }

  // A banner goes to the trace as is and to WhoisLogs between asterisks.
  void Banner(Registry r, TextView trace_tail, TextView log_tail) {
    const Text host = Host(r);
    s_.Trace(TraceBanner(Concat({host, trace_tail})));
    s_.AppendLog(LogBanner(Concat({host, log_tail})));
  }

  void TurnBanner(Registry r) {
    const Text body = Host(r) + u" Start";
    s_.Trace(TraceBanner(body));
    // Without AllLog the transcript keeps the latest turn only.
    if (s_.AllLogOn()) {
      s_.AppendLog(LogBanner(body));
    } else {
      s_.WhoisLogs.clear();
    }
  }

  Decision Answered(Registry r) {
    s_.WhoisServer = Host(r);
    return Decision::kFinish;
  }

  TurnEnd Turn(Registry r) {
    TurnBanner(r);
    int attempts = 0;
    // Every pass adds one to the counter or leaves the loop, so a turn
    // makes at most kJpnicBusyLimit exchanges.
    for (;;) {
      if (!Exchange(r, Results().strReqIP)) {
        if (++attempts < kAttemptLimit) continue;
        return TurnEnd::kUnanswered;
      }
      switch (Decide(r)) {
        case Decision::kUnanswered:
          return TurnEnd::kUnanswered;
        case Decision::kFinish:
          return TurnEnd::kFinish;
        case Decision::kJpnicError:
          return TurnEnd::kJpnicError;
        case Decision::kBusy:
          if (++attempts < kJpnicBusyLimit) continue;
          return TurnEnd::kRetryOver;
      }
    }
  }

  Decision Decide(Registry r) {
    switch (r) {
      case Registry::kJpnic:
        return DecideJpnic();
      case Registry::kKrnic:
        return DecideFound(r, Get_KRNIC(s_));
      case Registry::kApnic:
        return DecideFound(r, Get_APNIC(s_));
      case Registry::kArin:
        return DecideArin();
      case Registry::kRipe:
        return DecideFound(r, Get_RIPE(s_));
      case Registry::kLacnic:
        return DecideFound(r, Get_LACNIC(s_));
      case Registry::kRadb:
        return DecideRadb();
    }
    return Decision::kUnanswered;
  }

  Decision DecideFound(Registry r, bool found) {
    return found ? Answered(r) : Decision::kUnanswered;
  }

  Decision DecideJpnic() {
    switch (Get_JPNIC(s_)) {
      case 1:
        return Answered(Registry::kJpnic);
      case 0:
        return Decision::kBusy;
      case 9:
        return Decision::kJpnicError;
      default:
        return Decision::kUnanswered;
    }
  }

  // ARIN's country stands only when no parent line was empty.
  Decision ArinCountryAnswer() {
    if (Get_ARINCountry(s_) == u"1" && Results().strReferFlag == u"0") {
      return Answered(Registry::kArin);
    }
    return Decision::kUnanswered;
  }

  Decision DecideArin() {
    constexpr Registry kArin = Registry::kArin;
    ResultState& res = Results();
    const Text r1 = Get_ARIN(s_);
    if (r1 == u"0") return Decision::kUnanswered;
    if (r1 == u"1") {
      if (res.strNextQuery.empty()) return Answered(kArin);
      // Start2: the contact handle.
      Banner(kArin, Concat({u" Start2 (", res.strNextQuery, u")"}), u" Start2");
      switch (AskFollowUp(kArin, Text(res.strNextQuery))) {
        case FollowUp::kConnectFailed:
          Banner(kArin, u" Start2 abnormal end", u" Start2 Abnormal end");
          return Decision::kFinish;
        case FollowUp::kQueryFailed:
          return Decision::kFinish;
        case FollowUp::kDone:
          break;
      }
      if (Get_ARINCountry(s_) == u"1") {
        return res.strReferFlag == u"0" ? Answered(kArin) : Decision::kUnanswered;
      }
      // Start3: the same handle as a person query.
      res.strNextQuery = u"P ! " + res.strNextQuery;
      const Text start3 = Concat({u" Start3 (", res.strNextQuery, u")"});
      Banner(kArin, start3, start3);
      switch (AskFollowUp(kArin, Text(res.strNextQuery))) {
        case FollowUp::kConnectFailed:
          Banner(kArin, u" Start21 abnormal end", u" Start3 Abnormal End");
          return Decision::kFinish;
        case FollowUp::kQueryFailed:
          return Decision::kFinish;
        case FollowUp::kDone:
          break;
      }
      return ArinCountryAnswer();
    }
    // Start4: the reply was a list; ask for the handle it named.
    const Text start4 = Concat({u" Start4 (", r1, u")"});
    Banner(kArin, start4, start4);
    if (AskFollowUp(kArin, r1) != FollowUp::kDone) return Decision::kFinish;
    if (Get_ARIN(s_) != u"1") return Decision::kUnanswered;
    if (res.strNextQuery.empty()) return Answered(kArin);
    // Start5: the contact of the record the handle gave.
    const Text start5 = Concat({u" Start5 (", res.strNextQuery, u")"});
    Banner(kArin, start5, start5);
    if (AskFollowUp(kArin, Text(res.strNextQuery)) != FollowUp::kDone) {
      return Decision::kFinish;
    }
    return Get_ARINCountry(s_) == u"1" ? Answered(kArin) : Decision::kUnanswered;
  }

  // RADB is the last turn: every way out of it finishes.
  Decision DecideRadb() {
    ResultState& res = Results();
    const Text r = Get_RADB(s_);
    if (r == u"1") {
      const Text start2 = Concat({u" Start2 (", res.strNextQuery, u")"});
      Banner(Registry::kRadb, start2, start2);
      switch (AskFollowUp(Registry::kRadb, Text(res.strNextQuery))) {
        case FollowUp::kConnectFailed:
          Banner(Registry::kRadb, u" Start2 Abnormal End", u" Start2 Abnormal End");
          return Decision::kFinish;
        case FollowUp::kQueryFailed:
          return Decision::kFinish;
        case FollowUp::kDone:
          break;
      }
      if (Get_RADBDescr(s_) == u"1" && !res.strCountry.empty()) {
        s_.WhoisServer = Host(Registry::kRadb);
      }
      return Decision::kFinish;
    }
    // The route is the range ARIN already gave: ARIN's answer stands.
    if (r == u"2" && !res.strCountry.empty()) return Answered(Registry::kArin);
    return Decision::kFinish;
  }

  Text Finish(std::uint32_t start_tick) {
    if (s_.FileLogOn()) {
      const std::uint32_t end_tick = TickCount();
      s_.WriteTrace(RequestEndLine(Results().strReqIP));
      s_.WriteTrace(ElapsedTimeLine(TickDifference(start_tick, end_tick)) + u"\r\n");
      s_.CloseTrace();
    }
    if (s_.AllLogOn()) s_.AppendLog(RequestEndEntry());
    Text status = s_.WhoisServer.empty() ? Text(u"NotFound") : Text(u"OK");
    s_.TermRequest();
    return status;
  }

  // Empty address, retry over, JPNIC error: no request-end lines.
  Text EndEarly(Text status) {
    s_.CloseTrace();
    s_.TermRequest();
    return status;
  }

  LookupSession& s_;
};

}  // namespace

Text GetIPInfo(LookupSession& session, TextView strIPAdr) {
  try {
    return RegistryChain(session).Run(strIPAdr);
  } catch (...) {
    // Out of memory, most likely: end the lookup as unanswered and leave
    // nothing open behind.
    try {
      session.CloseTrace();
      session.WhoisServer.clear();
      session.TermRequest();
    } catch (...) {
    }
    return u"NotFound";
  }
}

}  // namespace ardelink::detail
