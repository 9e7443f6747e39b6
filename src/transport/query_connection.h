#ifndef ARDELINK_TRANSPORT_QUERY_CONNECTION_H
#define ARDELINK_TRANSPORT_QUERY_CONNECTION_H

#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace ardelink::detail {

class Session;

// One WHOIS exchange at a time per session: connect, send one query line,
// gather the answer until the server closes, split it into the session's
// reply lines, close.
// A false result has already been logged (trace and WhoisLogs) and closed.

// Opens a connection to host:port and waits until it is ready to send. A
// host name is resolved first, within one wait limit, unless it is the
// server the session's turn has resolved already.
bool SockConnect(Session& session, std::string_view host, std::uint16_t port);

// Resolves the server of a registry turn once, for all the turn's
// exchanges (session.turn_server). False when the name cannot be
// resolved: the failure ("connect:" and the resolver's error text) has been
// logged and no connection is attempted.
bool ResolveServer(Session& session, std::string_view host);

// Sends the query and CR LF, waits for the whole answer and the server's
// close, and turns the answer into reply lines.
bool SockQuery(Session& session, TextView query);

// Ends the exchange: state "0", one FeedChar entry in WhoisLogs, the
// connection released (a socket is closed only once).
void SockClose(Session& session);

// A dotted IPv4 text or a host name as an address in network byte order,
// resolved within one wait limit of the session: 0, or the Winsock number
// of the resolver's failure.
std::int32_t GetHostAddr(const Session& session, std::string_view host, std::uint32_t* address);

// Whether the session's last SockQuery failed because the answer passed
// the size bound: asking that server again gives the same flood.
bool LastAnswerTooLarge(const Session& session);

}  // namespace ardelink::detail

#endif
