/*
 * Looks up one AS number by asking the registries in a fixed order until one reply is accepted.
 * Run opens the request with Begin, reads the number and calls Turn for each registry; Turn, from
 * ChainTurns, calls back QueryOf for the line to send and Decide to judge the reply. All of them
 * work on one session: the readers parse its reply, Accept sets its WhoisServer, and Finish
 * derives the status from that.
 */
#include "lookup/as_chain.h"

#include <array>
#include <optional>
#include <string>

#include "lookup/chain_turns.h"
#include "lookup/lookup_session.h"
#include "parsers/autnum_parsers.h"
#include "parsers/autnum_reading.h"

namespace ardelink::detail {
namespace {

constexpr std::array<Registry, 7> kChain = {
    Registry::kJpnic, Registry::kKrnic, Registry::kApnic, Registry::kArin,
    Registry::kRipe,  Registry::kLacnic, Registry::kRadb};

Text AsciiText(const std::string& ascii) { return Text(ascii.begin(), ascii.end()); }

class AsChain : public ChainTurns {
 public:
  using ChainTurns::ChainTurns;

  Text Run(TextView asked_as) {
    if (std::optional<Text> early = Begin(asked_as)) return std::move(*early);
    LookupResults& res = s_.results;
    const std::optional<AsNumber> as = AsNumberOfText(res.asked_address);
    // Nothing but an AS number goes into an AS query.
    if (!as) return EndEarly(u"Invalid Request String");
    // Must be set before the first Turn, as QueryOf reads it. "AS2497" becomes "2497", sent to
    // ARIN as "a 2497".
    number_ = AsciiText(std::to_string(as->number()));

    for (Registry r : kChain) {
      TurnEnd end = Turn(r);
      // AFRINIC is not in kChain and is asked only here. Its outcome replaces ARIN's, so the
      // checks below apply to it.
      if (end == TurnEnd::kUnanswered && r == Registry::kArin && res.arin_names_afrinic) {
        end = Turn(Registry::kAfrinic);
      }
      // An unanswered or refused turn matches neither check, and the next registry is asked.
      if (end == TurnEnd::kFinish) break;
      if (end == TurnEnd::kRetryOver) return RetryOver(asked_as);
    }
    return Finish();
  }

 private:
  // ARIN takes the record type before the bare number; RIPE leaves out
  // personal objects as for addresses; the others take "AS2497".
  Text QueryOf(Registry r) const override {
    switch (r) {
      case Registry::kArin:
        return u"a " + number_;
      case Registry::kRipe:
        return u"--no-personal AS" + number_;
      default:
        return u"AS" + number_;
    }
  }

  // Only JPNIC's reader can report busy, which makes the turn send the query again.
  TurnEnd Decide(Registry r) override {
    switch (r) {
      case Registry::kJpnic:
        switch (ReadJpnicAsReply(s_)) {
          case JpnicAsOutcome::kFound:
            return Accept(r);
          case JpnicAsOutcome::kBusy:
            return TurnEnd::kBusy;
          case JpnicAsOutcome::kNothingHere:
            return TurnEnd::kUnanswered;
        }
        return TurnEnd::kUnanswered;
      case Registry::kKrnic:
        return Found(r, ReadKisaAsReply(s_));
      case Registry::kArin:
        return Found(r, ReadArinAsReply(s_));
      case Registry::kLacnic:
        return Found(r, ReadLacnicAsReply(s_));
      case Registry::kApnic:
      case Registry::kRipe:
      case Registry::kAfrinic:
      case Registry::kRadb:
        return Found(r, ReadAutNumReply(s_));
    }
    return TurnEnd::kUnanswered;
  }

  TurnEnd Found(Registry r, bool found) { return found ? Accept(r) : TurnEnd::kUnanswered; }

  Text number_;  // the asked AS in decimal
};

}  // namespace

Text GetASInfo(LookupSession& session, TextView asked_as) {
  try {
    return AsChain(session).Run(asked_as);
  } catch (...) {
    return EndUnanswered(session);
  }
}

}  // namespace ardelink::detail
