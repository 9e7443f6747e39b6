#include "lookup/registry_chain.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "address/address_text.h"
#include "ardelink/settings.h"
#include "lookup/chain_turns.h"
#include "lookup/holder_blocks.h"
#include "lookup/lookup_session.h"
#include "lookup/rdap_turn.h"
#include "lookup/trace_lines.h"
#include "parsers/parsers.h"
#include "parsers/registry_referral.h"
#include "parsers/refusal_texts.h"
#include "platform/codepage.h"
#include "transport/query_connection.h"

namespace ardelink::detail {
namespace {

// AFRINIC is not among them: it is asked after ARIN only when ARIN's
// record names it.
constexpr std::array<Registry, 7> kChain = {
    Registry::kJpnic, Registry::kKrnic, Registry::kApnic, Registry::kArin,
    Registry::kRipe,  Registry::kLacnic, Registry::kRadb};

// RIPE counts every personal object (person, role) it sends against a
// daily limit, past which it refuses the client. "--no-personal" leaves
// those out and keeps the inetnum and the organisation object ("-r" would
// drop the organisation too).
Text AddressQuery(Registry r, TextView asked_address) {
  if (r == Registry::kRipe) return u"--no-personal " + Text(asked_address);
  return Text(asked_address);
}

class RegistryChain : public ChainTurns {
 public:
  using ChainTurns::ChainTurns;

  Text Run(TextView asked_address) {
    if (std::optional<Text> early = Begin(asked_address)) return std::move(*early);
    LookupResults& res = s_.results;

    if (const std::optional<Registry> holder = RoutedTo(res.asked_address)) {
      const TurnEnd end = Routed(*holder);
      if (end == TurnEnd::kRetryOver) return RetryOver(asked_address);
      if (end == TurnEnd::kJpnicError) return EndEarly(Text(res.error_message));
      return Finish();
    }

    for (Registry r : kChain) {
      TurnEnd end = Turn(r);
      if (end == TurnEnd::kUnanswered && r == Registry::kArin && res.arin_names_afrinic) {
        end = Turn(Registry::kAfrinic);
      }
      if (end == TurnEnd::kFinish) break;
      // A refusal is a turn left unanswered, not the end of the chain.
      if (end == TurnEnd::kRetryOver) return RetryOver(asked_address);
      if (end == TurnEnd::kJpnicError) return EndEarly(Text(res.error_message));
    }
    return Finish();
  }

 private:
  bool& WasAsked(Registry r) { return asked_[static_cast<std::size_t>(r)]; }

  // With the transport auto, the first registry that cannot be heard over
  // port 43 sends the address to its RDAP service; its answer ends the
  // lookup, else the chain goes on.
  bool TurnUnheard(Registry) override {
    if (s_.settings().transport != Transport::kAuto || s_.rdap_asked) return false;
    s_.rdap_asked = true;
    return AskOverRdap(s_, s_.results.asked_address) == u"OK";
  }

  // The registry a routed lookup asks first; none without routing, or for
  // text that is no address or space no registry holds.
  std::optional<Registry> RoutedTo(TextView asked_address) const {
    if (!s_.settings().route) return std::nullopt;
    const std::optional<Address> asked = ReadAddressText(asked_address);
    return asked ? HolderRegistry(*asked) : std::nullopt;
  }

  // The registry the tables name first, then the one a transfer note names,
  // then the chain from its start; no registry is asked twice. An answer
  // that is a transfer note is none. kFinish when the lookup is over
  // (answered or not), or the JPNIC endings.
  TurnEnd Routed(Registry holder) {
    // A flag beside the registry, not an optional: GCC's optimiser sees the
    // optional's payload as unset on paths where it is set.
    Registry next = holder;
    bool have_next = true;
    std::size_t chain_at = 0;
    for (;;) {
      while (!have_next && chain_at < kChain.size()) {
        if (!WasAsked(kChain[chain_at])) {
          next = kChain[chain_at];
          have_next = true;
        }
        ++chain_at;
      }
      if (!have_next) return TurnEnd::kFinish;
      const Registry r = next;
      have_next = false;
      WasAsked(r) = true;
      TurnEnd end = Turn(r);
      if (end == TurnEnd::kRetryOver || end == TurnEnd::kJpnicError) return end;
      if (turn_transfer_ && *turn_transfer_ != r) {
        // The stub says where the block went; what it read is no answer.
        if (!s_.WhoisServer.empty()) NotTaken();
        if (!WasAsked(*turn_transfer_)) {
          next = *turn_transfer_;
          have_next = true;
        }
        continue;
      }
      if (!s_.WhoisServer.empty()) {
        if (r == Registry::kApnic && turn_national_) {
          const Registry national = *turn_national_;
          if (!WasAsked(national)) return NationalAfterApnic(national);
        }
        return TurnEnd::kFinish;
      }
      // RADB ends the chain however it ends.
      if (r == Registry::kRadb) return TurnEnd::kFinish;
      if (r == Registry::kArin && s_.results.arin_names_afrinic && !WasAsked(Registry::kAfrinic)) {
        next = Registry::kAfrinic;
        have_next = true;
      }
    }
  }

  // APNIC's answer mirrors what JPNIC or KRNIC manage: their own answer is
  // the holder's, and APNIC's stands when they give none, with its own
  // transcript when only the latest turn's is kept.
  TurnEnd NationalAfterApnic(Registry national) {
    const LookupResults apnic_results = s_.results;
    const Text apnic_server = s_.WhoisServer;
    const Transcript apnic_logs = s_.WhoisLogs;
    NotTaken();
    WasAsked(national) = true;
    const TurnEnd end = Turn(national);
    if (end == TurnEnd::kFinish && !s_.WhoisServer.empty()) return end;
    s_.results = apnic_results;
    s_.WhoisServer = apnic_server;
    if (!s_.AllLogOn()) s_.WhoisLogs = apnic_logs;
    return TurnEnd::kFinish;
  }

  // An answer stands only when its range holds the asked address.
  TurnEnd Answered(Registry r) {
    if (!RangeHoldsAskedAddress()) return TurnEnd::kUnanswered;
    return Accept(r);
  }

  // A server answering another question, or a range that does not read as
  // addresses, is no answer; nor is any range when the asked address does
  // not read as one, since nothing shows that it holds it.
  bool RangeHoldsAskedAddress() {
    const LookupResults& res = s_.results;
    const std::optional<Address> asked = ReadAddressText(res.asked_address);
    const std::optional<AddressRange> range = ReadAddressRange(res.range_start, res.range_end);
    if (asked && range && range->Holds(*asked)) return true;
    s_.Trace(ReplyNotTakenLine(res.range_start, res.range_end, res.asked_address));
    return false;
  }

  Text QueryOf(Registry r) const override { return AddressQuery(r, s_.results.asked_address); }

  void TurnStarts() override {
    turn_transfer_.reset();
    turn_national_.reset();
  }

  void ReplyArrived(Registry r) override {
    if (s_.settings().route) NoteReferrals(r);
  }

  // What the reply to the address itself says of other registries, before
  // any follow-up replaces its lines.
  void NoteReferrals(Registry r) {
    turn_transfer_ = TransferredTo(s_.reply_lines);
    turn_national_ = r == Registry::kApnic ? NationalRegistryNamed(s_.reply_lines) : std::nullopt;
  }

  TurnEnd Decide(Registry r) override {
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
      case Registry::kAfrinic:
        return DecideFound(r, Get_AFRINIC(s_));
    }
    return TurnEnd::kUnanswered;
  }

  TurnEnd DecideFound(Registry r, bool found) {
    return found ? Answered(r) : TurnEnd::kUnanswered;
  }

  TurnEnd DecideJpnic() {
    switch (Get_JPNIC(s_)) {
      case JpnicOutcome::kFound:
        return Answered(Registry::kJpnic);
      case JpnicOutcome::kBusy:
        return TurnEnd::kBusy;
      case JpnicOutcome::kUnknownForm:
        return TurnEnd::kJpnicError;
      case JpnicOutcome::kNothingHere:
        return TurnEnd::kUnanswered;
    }
    return TurnEnd::kUnanswered;
  }

  // ARIN's country stands only when no parent line was empty.
  TurnEnd BlockLevelDecides() {
    return s_.results.arin_block == ArinBlock::kUnderParent ? Answered(Registry::kArin)
                                                            : TurnEnd::kUnanswered;
  }

  TurnEnd DecideArin() {
    const ArinReply reply = Get_ARIN(s_);
    if (reply.outcome == ArinOutcome::kNothingHere) return TurnEnd::kUnanswered;
    if (reply.outcome == ArinOutcome::kListHandle) return ArinListHandle(reply.handle);
    if (s_.results.next_query.empty()) return Answered(Registry::kArin);
    return ArinContact();
  }

  // Start2 asks for the record's contact, Start3 for it as a person.
  TurnEnd ArinContact() {
    constexpr Registry kArin = Registry::kArin;
    LookupResults& res = s_.results;
    Banner(kArin, Concat({u" Start2 (", res.next_query, u")"}), u" Start2");
    if (!FollowUp(kArin, res.next_query, u" Start2 abnormal end", u" Start2 Abnormal end")) {
      return TurnEnd::kFinish;
    }
    if (Get_ARINCountry(s_) == FollowUpRead::kRead) return BlockLevelDecides();

    res.next_query = u"P ! " + res.next_query;
    const Text start3 = Concat({u" Start3 (", res.next_query, u")"});
    Banner(kArin, start3, start3);
    if (!FollowUp(kArin, res.next_query, u" Start21 abnormal end", u" Start3 Abnormal End")) {
      return TurnEnd::kFinish;
    }
    return Get_ARINCountry(s_) == FollowUpRead::kRead ? BlockLevelDecides()
                                                       : TurnEnd::kUnanswered;
  }

  // Start4 asks for the record a list named, Start5 for that record's
  // contact; the parent line does not count on this path.
  TurnEnd ArinListHandle(const Text& handle) {
    constexpr Registry kArin = Registry::kArin;
    LookupResults& res = s_.results;
    const Text start4 = Concat({u" Start4 (", handle, u")"});
    Banner(kArin, start4, start4);
    if (!FollowUp(kArin, handle)) return TurnEnd::kFinish;
    if (Get_ARIN(s_).outcome != ArinOutcome::kRecordRead) return TurnEnd::kUnanswered;
    if (res.next_query.empty()) return Answered(kArin);

    const Text start5 = Concat({u" Start5 (", res.next_query, u")"});
    Banner(kArin, start5, start5);
    if (!FollowUp(kArin, res.next_query)) return TurnEnd::kFinish;
    return Get_ARINCountry(s_) == FollowUpRead::kRead ? Answered(kArin) : TurnEnd::kUnanswered;
  }

  // RADB is the last turn: every way out of it finishes. Start2 asks for
  // the route's maintainer.
  TurnEnd DecideRadb() {
    constexpr Registry kRadb = Registry::kRadb;
    LookupResults& res = s_.results;
    const RadbOutcome outcome = Get_RADB(s_);
    if (outcome == RadbOutcome::kRouteWithMaintainer) {
      const Text start2 = Concat({u" Start2 (", res.next_query, u")"});
      Banner(kRadb, start2, start2);
      if (FollowUp(kRadb, res.next_query, u" Start2 Abnormal End", u" Start2 Abnormal End") &&
          Get_RADBDescr(s_) == FollowUpRead::kRead && !res.country.empty()) {
        Answered(kRadb);
      }
      return TurnEnd::kFinish;
    }
    // The route is the range ARIN already gave: ARIN's answer stands.
    if (outcome == RadbOutcome::kArinBlock && !res.country.empty()) {
      return Answered(Registry::kArin);
    }
    return TurnEnd::kFinish;
  }

  // The registries a routed lookup asked.
  std::array<bool, kRegistryCount> asked_{};
  // The registries the turn's reply named: where a transfer note says the
  // block went, and the national registry behind APNIC's object.
  std::optional<Registry> turn_transfer_;
  std::optional<Registry> turn_national_;
};

}  // namespace

Text GetIPInfo(LookupSession& session, TextView asked_address) {
  try {
    return RegistryChain(session).Run(asked_address);
  } catch (...) {
    return EndUnanswered(session);
  }
}

}  // namespace ardelink::detail
