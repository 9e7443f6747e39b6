#ifndef ARDELINK_LOOKUP_CHAIN_TURNS_H
#define ARDELINK_LOOKUP_CHAIN_TURNS_H

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "ardelink/settings.h"
#include "platform/text.h"

namespace ardelink::detail {

class LookupSession;

// How a turn, or one decision within it, ends.
enum class TurnEnd {
  kUnanswered,  // on to the next server
  kFinish,      // the common ending (answered or not)
  kBusy,        // JPNIC busy: ask again, within the limit
  kRetryOver,   // JPNIC busy too often
  kJpnicError,  // JPNIC reply of an unknown form
  kRefused,     // the registry refused to answer: on to the next server
};

// How one exchange went; only an answered one leaves reply lines to read.
// An answer over the size bound would come again on every attempt.
enum class Asked { kAnswered, kConnectFailed, kQueryFailed, kTooLarge };

Text Concat(std::initializer_list<TextView> parts);

// A chain that threw (out of memory, most likely) ends as unanswered and
// leaves nothing open behind.
Text EndUnanswered(LookupSession& session);

// What every chain of registries does around the question it asks: the
// start and the endings of a lookup, the turn of one server with its
// banner, attempts, refusals and follow-ups. A chain says what it sends
// each registry and how it decides on the reply.
class ChainTurns {
 public:
  explicit ChainTurns(LookupSession& session) : s_(session) {}
  virtual ~ChainTurns() = default;
  ChainTurns(const ChainTurns&) = delete;
  ChainTurns& operator=(const ChainTurns&) = delete;

 protected:
  // The start of every lookup: the results emptied, the request header in
  // the trace and the transcript. The status when the lookup ends there
  // (an empty text, a control character in it); nothing when it goes on.
  std::optional<Text> Begin(TextView asked_address);
  // The common ending: request-end lines, then "OK", "Refused" or
  // "NotFound".
  Text Finish();
  // Empty address, retry over, JPNIC error: no request-end lines.
  Text EndEarly(Text status);
  Text RetryOver(TextView asked_address);

  // One server's turn: banner, attempts, decision.
  TurnEnd Turn(Registry r);
  // The registry's answer stands.
  TurnEnd Accept(Registry r);
  // What a reply gave is not taken after all.
  void NotTaken();

  Text Host(Registry r) const;
  // Connect, query, close. The query is a copy: it may come from the
  // results that the reply's parser rewrites.
  Asked Ask(Registry r, Text query);
  // A banner goes to the trace as is and to WhoisLogs between asterisks.
  void Banner(Registry r, TextView trace_tail, TextView log_tail);
  // A follow-up query: one attempt. A failed connection writes the failure
  // banner when the follow-up has one. True when the reply is there to read.
  bool FollowUp(Registry r, const Text& query, TextView failed_trace = {},
                TextView failed_log = {});

  // The query line of the turn's first exchange.
  virtual Text QueryOf(Registry r) const = 0;
  // What the turn's reply comes to.
  virtual TurnEnd Decide(Registry r) = 0;
  // Before a turn's first exchange, and when a reply to the turn's own
  // query has come (before any follow-up replaces its lines).
  virtual void TurnStarts() {}
  virtual void ReplyArrived(Registry) {}
  // After a turn whose server could not be asked or refused: true when the
  // chain took an answer from elsewhere for it, which ends the lookup.
  virtual bool TurnUnheard(Registry) { return false; }

  LookupSession& s_;

 private:
  void TurnBanner(Registry r);
  std::optional<std::string> RecentRefusal(Registry r);
  TurnEnd RefusedAlready(Registry r, const std::string& refusal);
  TurnEnd Refusal(Registry r, const Text& line);
  TurnEnd Attempts(Registry r);
  TurnEnd AskedOrUnheard(Registry r);

  std::uint32_t start_tick_ = 0;
};

}  // namespace ardelink::detail

#endif
