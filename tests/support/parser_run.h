#ifndef ARDELINK_TESTS_SUPPORT_PARSER_RUN_H
#define ARDELINK_TESTS_SUPPORT_PARSER_RUN_H

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "parsers/result_state.h"
#include "platform/codepage.h"
#include "support/recording_session.h"
#include "support/reply_fixture.h"
#include "transport/reply_lines.h"

namespace ardelink::testing {

// The calling thread's result state in UTF-8, so that a test can set it,
// compare all of it at once and read a failure.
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
          .strReferFlag = "old flag",
          .strErrMsg = "old error"};
}

inline StateTexts CurrentState() {
  const detail::ResultState& r = detail::Results();
  using detail::EncodeUtf8;
  return {EncodeUtf8(r.strReqIP),     EncodeUtf8(r.strLogIP),     EncodeUtf8(r.strRangeStart),
          EncodeUtf8(r.strRangeEnd),  EncodeUtf8(r.strOrgJP),     EncodeUtf8(r.strOrgName),
          EncodeUtf8(r.strCountry),   EncodeUtf8(r.strNextQuery), EncodeUtf8(r.strReferFlag),
          EncodeUtf8(r.strErrMsg)};
}

inline void SetState(const StateTexts& s) {
  detail::ResultState& r = detail::Results();
  using detail::DecodeUtf8;
  r = {DecodeUtf8(s.strReqIP),    DecodeUtf8(s.strLogIP),     DecodeUtf8(s.strRangeStart),
       DecodeUtf8(s.strRangeEnd), DecodeUtf8(s.strOrgJP),     DecodeUtf8(s.strOrgName),
       DecodeUtf8(s.strCountry),  DecodeUtf8(s.strNextQuery), DecodeUtf8(s.strReferFlag),
       DecodeUtf8(s.strErrMsg)};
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

// Puts exactly these lines (UTF-8) into the reply-line list; an empty list
// is an answer of no lines at all.
inline void SetReplyLineList(const std::vector<std::string_view>& lines) {
  detail::ReplyLines& list = detail::lstRecv();
  list.Clear();
  for (std::string_view line : lines) list.AddItem(detail::DecodeUtf8(line));
}

// What one parser call gave: its result as text ("true"/"false" for a
// truth value), the whole result state after it, and its trace lines.
struct ParserRun {
  std::string result;
  StateTexts state;
  std::vector<std::string> trace;
};

// Runs a parser over the current reply lines, from the given state, with
// FileLog on.
template <typename Parse>
ParserRun RunParser(Parse parse, const StateTexts& before = SeededState()) {
  SetState(before);
  RecordingSession session;
  const auto out = parse(session);
  ParserRun run;
  if constexpr (std::is_same_v<std::remove_cv_t<decltype(out)>, bool>) {
    run.result = out ? "true" : "false";
  } else {
    run.result = detail::EncodeUtf8(out);
  }
  run.state = CurrentState();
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
