#ifndef ARDELINK_TRANSPORT_QUERY_CONNECTION_H
#define ARDELINK_TRANSPORT_QUERY_CONNECTION_H

#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace ardelink::detail {

class Session;

// One WHOIS exchange at a time per thread: connect, send one query line,
// gather the answer until the server closes, split it into lstRecv(), close.
// A false result has already been logged (trace and WhoisLogs) and closed.

// Opens a connection to host:port and waits until it is ready to send.
bool SockConnect(Session& session, std::string_view host, std::uint16_t port);

// Sends the query and CR LF, waits for the whole answer and the server's
// close, and turns the answer into reply lines.
bool SockQuery(Session& session, TextView query);

// Ends the exchange: state "0", one FeedChar entry in WhoisLogs, the
// connection released (a socket is closed only once).
void SockClose(Session& session);

// A dotted IPv4 text or a host name, as an address in network byte order;
// INADDR_NONE when it cannot be resolved.
std::uint32_t GetHostAddr(std::string_view host);

// The calling thread's connection state: "", "1", "4", "5" or "0".
TextView ConnectionState();

}  // namespace ardelink::detail

#endif
