#ifndef ARDELINK_TRANSPORT_SESSION_H
#define ARDELINK_TRANSPORT_SESSION_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ardelink/settings.h"
#include "platform/event_pump.h"
#include "platform/text.h"
#include "transport/connection.h"
#include "transport/reply_lines.h"

namespace ardelink::detail {

// What an exchange and a parser need of the lookup object that runs them:
// its settings, its trace file and its transcript (WhoisLogs), and the
// state of its exchanges: the connection, the reply lines of the last
// answer and the event pump that delivers the socket's notifications. One
// thread at a time works on a session.
class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  virtual ~Session() = default;

  virtual const Settings& settings() const = 0;

  // FileLog: whether trace lines are written at all.
  virtual bool FileLogOn() const = 0;

  // Writes one line to the trace file. Callers test FileLogOn() first.
  virtual void WriteTrace(TextView line) = 0;

  // Appends one transcript entry: WhoisLogs += entry + FeedChar.
  virtual void AppendLog(TextView entry) = 0;

  // The entries of one answer, about to be appended: how many, and the
  // answer they are cut from, so that room for them (within the bound) is
  // made once. The line ends, one or two units each, are left out of them.
  struct LogEntries {
    std::size_t count = 0;
    TextView answer;
    std::size_t line_ends = 0;  // units (and UTF-8 bytes) of the line ends
  };
  virtual void ExpectLog(const LogEntries& /*entries*/) {}

  // Writes the line when FileLog is on.
  void Trace(TextView line) {
    if (FileLogOn()) WriteTrace(line);
  }

  // What the exchanges came to, for a lookup object that counts them: an
  // exchange begins with each connection attempt (and with a turn whose
  // server name cannot be resolved); it is answered when the server's
  // answer is in, even one over the size bound; each failure comes with its
  // text, already logged. An exchange begins with the host it asks.
  virtual void ExchangeBegun(std::string_view /*host*/) {}
  virtual void ExchangeAnswered() {}
  virtual void ExchangeFailed(TextView /*text*/) {}

  // The server address a registry turn resolved once for all its
  // exchanges; a connection to that host uses it instead of resolving again.
  struct ResolvedServer {
    std::string host;
    std::uint32_t address = 0;
  };
  std::optional<ResolvedServer> turn_server;

  // The pump comes first so that it outlives the socket, which reports to
  // it.
  EventPump event_pump;
  Connection connection;
  ReplyLines reply_lines;
};

}  // namespace ardelink::detail

#endif
