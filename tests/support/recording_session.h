#ifndef ARDELINK_TESTS_SUPPORT_RECORDING_SESSION_H
#define ARDELINK_TESTS_SUPPORT_RECORDING_SESSION_H

#include <string>
#include <vector>

#include "ardelink/settings.h"
#include "platform/codepage.h"
#include "parsers/parser_session.h"

namespace ardelink::testing {

// A session that keeps what an exchange or a parser wrote, for tests that
// run the transport or a parser without a Who. Its reply lines and results
// are its own, like a Who's.
class RecordingSession : public detail::ParserSession {
 public:
  explicit RecordingSession(Settings settings = {}, bool file_log = true)
      : settings_(std::move(settings)), file_log_(file_log) {}

  const Settings& settings() const override { return settings_; }
  bool FileLogOn() const override { return file_log_; }
  void WriteTrace(detail::TextView line) override { trace.emplace_back(line); }
  void AppendLog(detail::TextView entry) override {
    logs.append(entry);
    logs.append(feed);
  }

  // Trace lines and the transcript in UTF-8, for readable assertions.
  std::vector<std::string> TraceUtf8() const {
    std::vector<std::string> out;
    for (const auto& line : trace) out.push_back(detail::EncodeUtf8(line));
    return out;
  }
  std::string LogsUtf8() const { return detail::EncodeUtf8(logs); }

  Settings settings_;
  bool file_log_;
  detail::Text feed = u"<br>";
  std::vector<detail::Text> trace;
  detail::Text logs;
};

}  // namespace ardelink::testing

#endif
