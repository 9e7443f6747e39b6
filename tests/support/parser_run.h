#ifndef ARDELINK_TESTS_SUPPORT_PARSER_RUN_H
#define ARDELINK_TESTS_SUPPORT_PARSER_RUN_H

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "parsers/parser_session.h"
#include "parsers/parsers.h"
#include "platform/codepage.h"
#include "support/recording_session.h"
#include "support/reply_fixture.h"
#include "transport/reply_lines.h"

namespace ardelink::testing {

// A session's results in UTF-8, under the names the lookup object's face
// gives them, so that a test can set them, compare all of them at once and
// read a failure. The ARIN block level reads "1" for a top-level block,
// otherwise "0".
struct StateTexts {
  std::string strReqIP;
  std::string strLogIP;
  std::string strRangeStart;
  std::string strRangeEnd;
  std::string strOrgJP;
  std::string strOrgName;
  std::string strCountry;
  std::string strNextQuery;
  std::string strReferFlag;
  std::string strErrMsg;

  bool operator==(const StateTexts&) const = default;
};

// The items a parser is expected to write; every other item keeps its value.
struct StateChanges {
  std::optional<std::string> strLogIP{};
  std::optional<std::string> strRangeStart{};
  std::optional<std::string> strRangeEnd{};
  std::optional<std::string> strOrgJP{};
  std::optional<std::string> strOrgName{};
  std::optional<std::string> strCountry{};
  std::optional<std::string> strNextQuery{};
  std::optional<std::string> strReferFlag{};
};

// Nothing here: a parser that refuses the reply writes only the trace address.
inline const StateChanges kOnlyLogIP = {.strLogIP = "192.0.2.1"};

// A block found by a parser that copies the organisation to the English name.
inline StateChanges FoundBlock(std::string start, std::string end, std::string org,
                               std::string country) {
  return {.strLogIP = "192.0.2.1",
          .strRangeStart = std::move(start),
          .strRangeEnd = std::move(end),
          .strOrgJP = org,
          .strOrgName = org,
          .strCountry = std::move(country)};
}

// A state in which every item holds a text of its own, so that a test sees
// which items a parser wrote.
inline StateTexts SeededState() {
  return {.strReqIP = "192.0.2.1",
          .strLogIP = "old log",
          .strRangeStart = "198.51.100.0",
          .strRangeEnd = "198.51.100.255",
          .strOrgJP = "old org",
          .strOrgName = "old name",
          .strCountry = "ZZ",
          .strNextQuery = "old query",
          .strReferFlag = "0",
          .strErrMsg = "old error"};
}

inline StateTexts CurrentState(const detail::ParserSession& session = ParserFixture()) {
  const detail::LookupResults& r = session.results;
  using detail::EncodeUtf8;
  return {EncodeUtf8(r.asked_address),
          EncodeUtf8(r.logged_address),
          EncodeUtf8(r.range_start),
          EncodeUtf8(r.range_end),
          EncodeUtf8(r.organization_japanese),
          EncodeUtf8(r.organization_name),
          EncodeUtf8(r.country),
          EncodeUtf8(r.next_query),
          r.arin_block == detail::ArinBlock::kTopLevel ? "1" : "0",
          EncodeUtf8(r.error_message)};
}

inline void SetState(const StateTexts& s, detail::ParserSession& session = ParserFixture()) {
  using detail::DecodeUtf8;
  session.results = {
      .asked_address = DecodeUtf8(s.strReqIP),
      .logged_address = DecodeUtf8(s.strLogIP),
      .range_start = DecodeUtf8(s.strRangeStart),
      .range_end = DecodeUtf8(s.strRangeEnd),
      .organization_japanese = DecodeUtf8(s.strOrgJP),
      .organization_name = DecodeUtf8(s.strOrgName),
      .country = DecodeUtf8(s.strCountry),
      .next_query = DecodeUtf8(s.strNextQuery),
      .arin_block = s.strReferFlag == "1" ? detail::ArinBlock::kTopLevel
                                          : detail::ArinBlock::kUnderParent,
      .error_message = DecodeUtf8(s.strErrMsg),
  };
}

// A parser's outcome as the text of its old face: JPNIC's 1/0/9/-1,
// ARIN's "1"/"0"/handle, "1"/"2"/"0" for RADB, "1"/"0" for the follow-ups.
inline std::string OutcomeText(bool found) { return found ? "true" : "false"; }
inline std::string OutcomeText(const detail::Text& text) { return detail::EncodeUtf8(text); }
inline std::string OutcomeText(detail::JpnicOutcome outcome) {
  switch (outcome) {
    case detail::JpnicOutcome::kFound: return "1";
    case detail::JpnicOutcome::kBusy: return "0";
    case detail::JpnicOutcome::kUnknownForm: return "9";
    case detail::JpnicOutcome::kNothingHere: return "-1";
  }
  return "?";
}
inline std::string OutcomeText(const detail::ArinReply& reply) {
  switch (reply.outcome) {
    case detail::ArinOutcome::kNothingHere: return "0";
    case detail::ArinOutcome::kRecordRead: return "1";
    case detail::ArinOutcome::kListHandle: return detail::EncodeUtf8(reply.handle);
  }
  return "?";
}
inline std::string OutcomeText(detail::FollowUpRead read) {
  return read == detail::FollowUpRead::kRead ? "1" : "0";
}
inline std::string OutcomeText(detail::RadbOutcome outcome) {
  switch (outcome) {
    case detail::RadbOutcome::kNothingHere: return "0";
    case detail::RadbOutcome::kRouteWithMaintainer: return "1";
    case detail::RadbOutcome::kArinBlock: return "2";
  }
  return "?";
}

inline StateTexts Changed(StateTexts s, const StateChanges& c) {
  auto apply = [](std::string& item, const std::optional<std::string>& change) {
    if (change) item = *change;
  };
  apply(s.strLogIP, c.strLogIP);
  apply(s.strRangeStart, c.strRangeStart);
  apply(s.strRangeEnd, c.strRangeEnd);
  apply(s.strOrgJP, c.strOrgJP);
  apply(s.strOrgName, c.strOrgName);
  apply(s.strCountry, c.strCountry);
  apply(s.strNextQuery, c.strNextQuery);
  apply(s.strReferFlag, c.strReferFlag);
  return s;
}

inline void PrintTo(const StateTexts& s, std::ostream* os) {
  *os << "{ReqIP \"" << s.strReqIP << "\", LogIP \"" << s.strLogIP << "\", Range \""
      << s.strRangeStart << "\" - \"" << s.strRangeEnd << "\", OrgJP \"" << s.strOrgJP
      << "\", OrgName \"" << s.strOrgName << "\", Country \"" << s.strCountry
      << "\", NextQuery \"" << s.strNextQuery << "\", ReferFlag \"" << s.strReferFlag
      << "\", ErrMsg \"" << s.strErrMsg << "\"}";
}

// Puts exactly these lines (UTF-8) into the fixture's reply-line list; an
// empty list is an answer of no lines at all.
inline void SetReplyLineList(const std::vector<std::string_view>& lines) {
  detail::ReplyLines& list = ParserFixture().reply_lines;
  list.Clear();
  for (std::string_view line : lines) list.AddItem(detail::DecodeUtf8(line));
}

// What one parser call gave: its result as text (OutcomeText), the whole
// result state after it, and its trace lines.
struct ParserRun {
  std::string result;
  StateTexts state;
  std::vector<std::string> trace;
};

// Runs a parser over the fixture's reply lines, from the given state, with
// FileLog on.
template <typename Parse>
ParserRun RunParser(Parse parse, const StateTexts& before = SeededState()) {
  RecordingSession& session = ParserFixture();
  SetState(before, session);
  session.trace.clear();
  session.logs.clear();
  const auto out = parse(session);
  ParserRun run;
  run.result = OutcomeText(out);
  run.state = CurrentState(session);
  run.trace = session.TraceUtf8();
  return run;
}

// What a parser call should give: its result, the items it writes (the
// others keep the values they had before it), and its trace lines.
struct Expected {
  std::string result;
  StateChanges changes{};
  std::vector<std::string> trace{};
};

inline void ExpectRun(const ParserRun& run, const Expected& expected,
                      const StateTexts& before = SeededState()) {
  EXPECT_EQ(run.result, expected.result);
  EXPECT_EQ(run.state, Changed(before, expected.changes));
  EXPECT_EQ(run.trace, expected.trace);
}

// A made-up reply, given as the whole answer (SetReplyText splits it into
// lines as the transport does).
struct ReplyCase {
  const char* name;
  std::string_view reply;
  Expected expected;
};

// A real capture of tests/data (read with ReadTestData).
struct CaptureCase {
  const char* file;
  Expected expected;
};

template <typename Parse>
void ExpectReplies(Parse parse, std::span<const ReplyCase> cases,
                   const StateTexts& before = SeededState()) {
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetReplyText(c.reply);
    ExpectRun(RunParser(parse, before), c.expected, before);
  }
}

template <typename Parse>
void ExpectCaptures(Parse parse, std::span<const CaptureCase> cases) {
  for (const CaptureCase& c : cases) {
    SCOPED_TRACE(c.file);
    SetReplyText(ReadTestData(c.file));
    ExpectRun(RunParser(parse), c.expected);
  }
}

}  // namespace ardelink::testing

#endif
